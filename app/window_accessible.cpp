/*
 * Registers a factory that Qt calls with a class name and object; null for other classes leaves
 * them to Qt's other factories.
 */
#include "app/window_accessible.h"

#include "app/form1.h"

#include <QAccessibleWidget>

namespace app {
namespace {

QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
    if (className != QLatin1StringView(TForm1::staticMetaObject.className())) return nullptr;
    auto* window = qobject_cast<TForm1*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}  // namespace

void InstallWindowAccessibility() {
    // A static's initialiser runs once; the comma supplies its value, as installFactory returns
    // none.
    static const bool installed = (QAccessible::installFactory(&WindowAccessible), true);
    (void)installed;
}

}  // namespace app
