// SPDX-License-Identifier: GPL-3.0-or-later
// What the Qt backend's tests share: finding a dialog's widget by its
// object name (the backend names each field's widget after its id), the
// artifacts directory the images are saved in, and a pixel's colour.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QString>

#include <filesystem>
#include <string>

namespace kestrel::gui::test {

// The child of parent of that name and type; a test failure naming it when
// there is none (or no parent).
template <class T>
T* child(QObject* parent, const char* name) {
    T* c = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(c, nullptr) << name;
    return c;
}

#ifdef KESTREL_GUI_ARTIFACTS
// The path of an image saved for review under the build tree's artifacts.
inline std::string artifact(const std::string& name) {
    const std::filesystem::path dir = KESTREL_GUI_ARTIFACTS;
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}
#endif

// The colour of a pixel as 0xRRGGBB.
inline QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

}  // namespace kestrel::gui::test
