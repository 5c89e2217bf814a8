#pragma once
// Pictures of windows under test, kept as artefacts beside the test program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <filesystem>

namespace kst {

inline void SaveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    std::filesystem::create_directories(dir.toStdString());
    EXPECT_TRUE(w.grab().toImage().save(dir + QStringLiteral("/") + name));
}

} // namespace kst
