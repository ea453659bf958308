#pragma once
// Names and icons for the applications of privacy grants. A client that
// looks like a desktop-file id (only ASCII letters, digits, ".", "_" and
// "-") names "<client>.desktop" in the XDG application folders, whose
// "Name" and theme "Icon" are used; any other text is never taken for a
// path. Without an entry the name comes from the client itself and the
// icon is the generic application icon. Nothing is cached.
#include <QString>

#include <optional>

namespace sorvel::kit::AppName {

// The desktop entry of `client`, when it is a desktop-file id that has one.
std::optional<QString> entryPath(const QString& client);

// The entry's "Name"; without one, the last dot-separated piece of the
// client that is not a generic word (desktop, app, mac, macos, client, xos,
// osx; any case) with its first letter upper-cased, or the whole client
// when every piece is generic: "org.foo.xos" → "Foo", "mac.app" → "Mac.app".
QString of(const QString& client);
// The name from the client alone (the rule above).
QString fromIdentifier(const QString& client);

// The entry's theme icon name; empty for the generic application icon.
QString iconName(const QString& client);

// What an application found by the audit is called where the user sees it:
// the "Name" of a desktop entry at `path` (its file name is an id such as
// "org.example.Editor"), else `name`, the finding's own.
QString ofFinding(const QString& path, const QString& name);

}  // namespace sorvel::kit::AppName
