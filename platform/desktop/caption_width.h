#pragma once

class QPushButton;

namespace platform {

// What a push button needs to show its caption whole (the text with its
// mnemonic, the style's margins and frame), without the style's minimum
// width; some styles' own size hint leaves a large font's caption short.
int CaptionWidth(const QPushButton* button);

}  // namespace platform
