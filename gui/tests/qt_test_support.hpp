// SPDX-License-Identifier: GPL-3.0-or-later
// What the Qt backend's tests share: finding a dialog's widget by its
// object name (the backend names each field's widget after its id).
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

namespace kestrel::gui::test {

// The child of parent of that name and type; a test failure naming it when
// there is none (or no parent).
template <class T>
T* child(QObject* parent, const char* name) {
    T* c = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(c, nullptr) << name;
    return c;
}

}  // namespace kestrel::gui::test
