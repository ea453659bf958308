/*
 * Tests Settings on real files in a temporary folder: where the default file lives, how typed
 * readers treat keys of the wrong JSON type, which writes emit changed, and how a damaged file or
 * anything that is no regular file is moved aside as a *.damaged copy. Each test rebuilds the
 * Sorvel folder and plants what it needs at path(). It then opens a Settings there, often with a
 * second instance to read back what was saved.
 */
#include "kit/core/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "fake_engine.h"

namespace sorvel::kit {
namespace {

using testing::readFile;
using testing::writeFile;

class SettingsTest : public ::testing::Test {
 protected:
  // This is the layout defaultPath() is expected to give once XDG_CONFIG_HOME points at the
  // temporary folder.
  QString path() const { return dir.filePath(QStringLiteral("Sorvel/settings.json")); }
  void store(const QByteArray& bytes) const {
    // The folder is created here because some tests remove it recursively before each case.
    QDir().mkpath(dir.filePath(QStringLiteral("Sorvel")));
    writeFile(path(), bytes);
  }
  // The part between settings.json and .damaged varies, so copies are matched by pattern; an empty
  // list means nothing was set aside.
  QStringList damaged() const {
    // FIFOs and sockets are listed too.
    return QDir(dir.filePath(QStringLiteral("Sorvel")))
        .entryList({QStringLiteral("settings.json.*.damaged")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  }
  QTemporaryDir dir;
};

TEST_F(SettingsTest, TheDefaultFileIsUnderXdgConfigHome) {
  const QByteArray old = qgetenv("XDG_CONFIG_HOME");
  // The old value is put back afterwards so later tests see the environment as it was.
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  EXPECT_EQ(Settings::defaultPath(), path());
  qputenv("XDG_CONFIG_HOME", old);
}

// Each typed reader falls back to its default unless the key holds its type.
TEST_F(SettingsTest, TypedReadersKeepJsonTypes) {
  // Some keys hold the wrong type on purpose: a text and a number where booleans belong, and a
  // list with a number in it.
  store(R"({"sounds": false, "confirmClean": "no", "menuBarEnabled": 0, "onboarding.done": true,
            "settings.tab": "permissions", "gamemode.close": ["a", "b"], "tools.favorites": ["a", 1]})");
  const Settings s(path());
  EXPECT_FALSE(s.sounds());
  EXPECT_TRUE(s.confirmClean());    // a text, not a boolean
  EXPECT_TRUE(s.menuBarEnabled());  // a number, not a boolean
  EXPECT_TRUE(s.onboardingDone());
  EXPECT_EQ(s.text(SettingsKey::settingsTab), QStringLiteral("permissions"));
  EXPECT_FALSE(s.text(SettingsKey::sounds).has_value());
  EXPECT_EQ(s.texts(SettingsKey::gamemodeClose), (QStringList{"a", "b"}));
  // One non-text element makes the whole list read as absent, not as the texts that are valid.
  EXPECT_FALSE(s.texts(SettingsKey::toolsFavorites).has_value());

  // A missing file gives the built-in defaults: three booleans true, onboarding false, and an
  // undefined raw value.
  const Settings empty(dir.filePath(QStringLiteral("missing.json")));
  EXPECT_TRUE(empty.sounds());
  EXPECT_TRUE(empty.confirmClean());
  EXPECT_TRUE(empty.menuBarEnabled());
  EXPECT_FALSE(empty.onboardingDone());
  EXPECT_TRUE(empty.value(SettingsKey::sounds).isUndefined());
}

TEST_F(SettingsTest, WritesKeepTypesAndSignalOnlyRealChanges) {
  {
    Settings s(path());
    QSignalSpy spy(&s, &Settings::changed);
    EXPECT_TRUE(s.set(SettingsKey::sounds, false));
    EXPECT_TRUE(s.set(SettingsKey::sounds, false));  // the same value again
    EXPECT_TRUE(s.set(SettingsKey::confirmClean, QStringLiteral("false")));
    EXPECT_TRUE(s.set(SettingsKey::gamemodeClose, QJsonArray{QStringLiteral("Discord")}));
    EXPECT_TRUE(s.remove(SettingsKey::onboardingDone));  // not there
    // set returns true for the repeat and remove for the absent key, but only the three real
    // changes emit changed, in call order.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), SettingsKey::sounds);
    EXPECT_EQ(spy.at(1).at(0).toString(), SettingsKey::confirmClean);
  }
  // A second instance reads the file, so these checks show the writes reached disk; the text
  // "false" stays text, and confirmClean() still reads true.
  const Settings again(path());
  EXPECT_EQ(again.boolean(SettingsKey::sounds), false);
  EXPECT_EQ(again.text(SettingsKey::confirmClean), QStringLiteral("false"));
  EXPECT_TRUE(again.confirmClean());
  EXPECT_EQ(again.texts(SettingsKey::gamemodeClose), QStringList{QStringLiteral("Discord")});
}

TEST_F(SettingsTest, ADamagedFileIsKeptAsideNotOverwritten) {
  // There are three damaged forms: cut-off JSON, a top-level array instead of an object, and an
  // empty file.
  for (const QByteArray& bytes : {QByteArray("{\"sounds\": fal"), QByteArray("[true]"), QByteArray("")}) {
    SCOPED_TRACE(bytes.toStdString());
    QDir(dir.filePath(QStringLiteral("Sorvel"))).removeRecursively();
    store(bytes);
    Settings s(path());
    EXPECT_TRUE(s.sounds());
    const QStringList kept = damaged();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("Sorvel/") + kept[0])), bytes);
    EXPECT_TRUE(s.set(SettingsKey::sounds, false));
    // Saving after the recovery writes a new file and leaves the single kept copy as it was.
    EXPECT_EQ(damaged(), kept);
    EXPECT_EQ(Settings(path()).boolean(SettingsKey::sounds), false);
  }
}

// Whatever stands in the file's place that is no regular file is set aside
// at once, never opened in a way that waits (a FIFO with no writer would
// hold the start for ever) or read without end (a link to /dev/zero).
TEST_F(SettingsTest, WhatIsNoRegularFileIsSetAsideWithoutWaiting) {
  const auto fifo = [this] { return ::mkfifo(QFile::encodeName(path()).constData(), 0600) == 0; };
  const auto socket = [this] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path());
    // A path too long for sun_path makes the case fail at ASSERT_TRUE instead of binding a cut-off
    // name.
    if (fd < 0 || name.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path, name.constData(), name.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);  // the socket file stays
    return bound;
  };
  const auto device = [this] { return QFile::link(QStringLiteral("/dev/zero"), path()); };
  const auto folder = [this] { return QDir().mkpath(path()); };
  const auto huge = [this] {
    QFile f(path());
    // One byte over maxBytes is enough for the file to be refused.
    return f.open(QIODevice::WriteOnly) && f.resize(Settings::maxBytes + 1);
  };
  const std::pair<const char*, std::function<bool()>> cases[] = {
      {"a FIFO", fifo}, {"a socket", socket}, {"a link to a device", device}, {"a folder", folder}, {"too large", huge}};
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    QDir(dir.filePath(QStringLiteral("Sorvel"))).removeRecursively();
    QDir().mkpath(dir.filePath(QStringLiteral("Sorvel")));
    ASSERT_TRUE(make());
    Settings s(path());
    EXPECT_TRUE(s.value(SettingsKey::sounds).isUndefined());
    EXPECT_EQ(damaged().size(), 1);
    // The odd entry is moved aside, which leaves the path free so the next set can write a regular
    // file there.
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_TRUE(s.set(SettingsKey::sounds, false));
    EXPECT_EQ(Settings(path()).boolean(SettingsKey::sounds), false);
  }
}

TEST_F(SettingsTest, AFailedWriteIsRetriedWithTheNextChange) {
  // A file in place of the folder makes every write fail.
  writeFile(dir.filePath(QStringLiteral("Sorvel")), "not a folder");
  Settings s(path());
  // The write fails, but the new value stays in memory and is marked unsaved. The next successful
  // set, once the folder is free, writes both changes.
  EXPECT_FALSE(s.set(SettingsKey::sounds, false));
  EXPECT_FALSE(s.sounds());
  EXPECT_TRUE(s.hasUnsavedChanges());
  QFile::remove(dir.filePath(QStringLiteral("Sorvel")));
  EXPECT_TRUE(s.set(SettingsKey::menuBarEnabled, false));
  const Settings again(path());
  EXPECT_EQ(again.boolean(SettingsKey::sounds), false);
  EXPECT_EQ(again.boolean(SettingsKey::menuBarEnabled), false);
}

}  // namespace
}  // namespace sorvel::kit
