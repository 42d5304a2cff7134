// Which keys count as a browser's accelerators in the news view.

#include <QKeyEvent>

#include <gtest/gtest.h>

#include "app/newsweb/BrowserKeys.h"

namespace launcher::newsweb {
namespace {

TEST(BrowserKeys, BrowserAcceleratorsAreKnownAndOrdinaryKeysAreNot) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool accelerator;
    } cases[] = {
        {Qt::Key_F5, Qt::NoModifier, true},         {Qt::Key_F5, Qt::ControlModifier, true},
        {Qt::Key_R, Qt::ControlModifier, true},     {Qt::Key_Backspace, Qt::NoModifier, true},
        {Qt::Key_Left, Qt::AltModifier, true},      {Qt::Key_Right, Qt::AltModifier, true},
        {Qt::Key_P, Qt::ControlModifier, true},     {Qt::Key_N, Qt::ControlModifier, true},
        {Qt::Key_F, Qt::ControlModifier, true},     {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, true},
        {Qt::Key_Minus, Qt::ControlModifier, true}, {Qt::Key_0, Qt::ControlModifier, true},
        {Qt::Key_Back, Qt::NoModifier, true},       {Qt::Key_Reload, Qt::NoModifier, true},
        {Qt::Key_A, Qt::NoModifier, false},         {Qt::Key_R, Qt::NoModifier, false},
        {Qt::Key_C, Qt::ControlModifier, false},    {Qt::Key_A, Qt::ControlModifier, false},
        {Qt::Key_Left, Qt::NoModifier, false},      {Qt::Key_Down, Qt::NoModifier, false},
        {Qt::Key_Space, Qt::NoModifier, false},     {Qt::Key_Tab, Qt::NoModifier, false},
        {Qt::Key_Return, Qt::NoModifier, false},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(IsBrowserAccelerator(event), c.accelerator)
            << QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString();
    }
}

}  // namespace
}  // namespace launcher::newsweb
