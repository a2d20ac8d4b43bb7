// Every JSON output goes through here: the outputs build a value (keys in
// the order given) and this prints it, so quoting, nesting and commas have
// one owner. The layout is the one the outputs have always had: the
// top-level members one per line, a top-level list of objects one object a
// line, everything deeper on one line; pure ASCII.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "area_image.h"

using JsonValue = nlohmann::ordered_json;

// The whole document, ending in a newline.
std::string FormatJsonDocument(const JsonValue& doc);

// One value on one line: ", " between items, ": " after a key. A string is
// taken as UTF-8 and escaped as JsonUtf8 escapes it.
std::string FormatJsonCompact(const JsonValue& value);

// One value as a line of JSON Lines: no space anywhere outside strings, a
// newline at the end.
std::string FormatJsonLine(const JsonValue& value);

// A name from the device, decoded from code page 932 into UTF-8 with a
// byte that starts no character as U+FFFD.
std::string JsonNameText(const std::string& bytes);

// "name" and "name_hex" of a name from the device, added to object.
void AddJsonName(JsonValue& object, const std::string& bytes);

// The opening of every report: "format", "image", "fs_start", "fs_end";
// read with --offset, "offset" and "dump_bytes" (the whole dump's length)
// before the range.
// with a map also "map" and "unread_sectors" (each {"sector", "read"}).
JsonValue JsonHeaderValue(const AreaImage& image, const char* format);

// "read" of sector s ("read", "not-tried", "bad"), added to object only
// when a map was read with the image.
void AddJsonRead(JsonValue& object, const AreaImage& image, int s);
