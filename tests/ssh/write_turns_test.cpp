#include "ssh/write_turns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ssh {
namespace {

// Writers that each want a number of writes; every write granted takes one unit of room.
struct Writers {
    struct Writer {
        char name;
        int wanted;
    };

    int room = 0;
    std::string written;  // the writers' names in the order their writes went
    WriteTurns turns{[this] { return room > 0; }};

    void Fill(Writer& writer) {
        while (writer.wanted > 0 && turns.Take(&writer, [this, &writer] { Fill(writer); })) {
            --writer.wanted;
            --room;
            written += writer.name;
        }
    }
};

TEST(WriteTurns, AWriterAloneWritesWhileThereIsRoomAndWaitsForMore) {
    Writers writers;
    writers.room = 2;
    Writers::Writer a{'a', 3};
    writers.Fill(a);
    EXPECT_EQ(writers.written, "aa");
    writers.turns.Serve();  // still no room
    EXPECT_EQ(writers.written, "aa");
    writers.room = 5;
    writers.turns.Serve();
    EXPECT_EQ(writers.written, "aaa");
}

TEST(WriteTurns, WaitingWritersTakeOneWriteEachInTheOrderTheyAsked) {
    Writers writers;
    Writers::Writer a{'a', 3}, b{'b', 3}, c{'c', 1};
    for (Writers::Writer* writer : {&a, &b, &c}) writers.Fill(*writer);
    EXPECT_EQ(writers.written, "");
    writers.room = 4;
    writers.turns.Serve();
    EXPECT_EQ(writers.written, "abca");
    // b's turn came first; a writer who left is passed over.
    writers.turns.Leave(&a);
    writers.room = 10;
    writers.turns.Serve();
    EXPECT_EQ(writers.written, "abcabb");
}

}  // namespace
}  // namespace ssh
