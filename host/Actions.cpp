/*
 * Converts lists of keyed filter settings between JSON and memory, and fits them to the keys a
 * plug-in declares. Reading tests only the JSON's shape and the value types; whether a key exists
 * and its number is in range is settled by checkActions, against the list that readScriptKeys
 * loads from the bundle. So a caller reads both, then checks. Failures that stop the work go into
 * an error text, while entries that can be dropped or corrected only add warnings.
 */
#include "Actions.h"

#include "SafeFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace quo::host {
namespace {

// 16 MiB, the limit for both the actions file and the list of scripted keys.
constexpr int64_t kMaxActionsBytes = int64_t(16) << 20;

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// One key and its value; an error text for a value that is neither a 32-bit integer nor a text.
std::string addItem(const std::string& key, const QJsonValue& v, Descriptor& values,
                    std::vector<std::string>* warnings) {
  // An empty return means the caller may go on, so a malformed key costs only its own entry; its
  // value is not examined.
  auto id = keyFromString(key);
  if (!id) {
    if (warnings) warnings->push_back("key " + inQuotes(key) + " is not four characters; it is ignored");
    return {};
  }
  ScriptItem item;
  item.key = *id;
  const double d = v.toDouble();
  if (v.isString()) {
    item.type = QUO_TYPE_TEXT;
    item.text = v.toString().toStdString();
  } else if (v.isDouble() && d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() &&
             d <= std::numeric_limits<int32_t>::max()) {
    // The conversion is exact, as fractions and values outside the range were ruled out above:
    // 40.0 becomes 40, while 1.5 and 2147483648 are refused.
    item.integer = int32_t(d);
  } else {
    return "value of " + inQuotes(key) + " is neither a 32-bit integer nor a text";
  }
  values.push_back(std::move(item));
  return {};
}

// Line and column (from 1) of a byte offset.
std::string position(const QByteArray& text, qsizetype offset) {
  int line = 1, column = 1;
  for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Entry of a '|'-separated list, counted from 0: index 1 of "A|--|B" is "--". An index past the
// end gives an empty string. For the last entry find returns npos, and substr stops at the end of
// the text.
std::string itemAt(const std::string& items, int64_t index) {
  size_t start = 0;
  for (int64_t i = 0; i < index; ++i) {
    start = items.find('|', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return items.substr(start, items.find('|', start) - start);
}

}  // namespace

bool readActions(const std::string& path, Actions& actions, std::string& error, std::vector<std::string>* warnings) {
  Bytes bytes;
  if (!readRegularFile(path, "actions file", kMaxActionsBytes, bytes, error)) return false;
  const QByteArray text(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
  const QJsonObject obj = doc.object();
  auto bad = [&](const std::string& why) {
    error = "actions file " + path + ": " + why;
    return false;
  };
  if (doc.isNull())
    return bad(parse.errorString().toStdString() + " at " + position(text, parse.offset));
  if (!doc.isObject() || !obj.value("descriptor").isArray())
    return bad("expected {\"playInfo\": 0, \"descriptor\": [[\"0003\", 40], ...]}");
  // Clears what the caller passed in, so old values cannot mix with new ones. A failure before
  // this point leaves actions untouched; a later one can leave it partly filled.
  actions = Actions{};
  if (warnings)
    for (const QString& member : obj.keys())
      if (member != "playInfo" && member != "descriptor")
        warnings->push_back("actions file " + path + ": unknown member " + inQuotes(member.toStdString()) +
                            " is ignored");
  if (obj.contains("playInfo")) {
    // A playInfo that is not a number becomes -1 and is refused. The comparison is made on the
    // double, so 1.5 is not cut down to 1.
    const double p = obj.value("playInfo").toDouble(-1);
    if (p != QUO_PLAY_DONT_DISPLAY && p != QUO_PLAY_DISPLAY && p != QUO_PLAY_SILENT)
      return bad("playInfo must be 0, 1 or 2");
    actions.playInfo = int16_t(p);
  }
  for (const QJsonValue& pair : obj.value("descriptor").toArray()) {
    // toArray gives an empty array for anything else, so the size test also catches entries that
    // are not arrays.
    const QJsonArray kv = pair.toArray();
    if (kv.size() != 2 || !kv[0].isString()) return bad("each descriptor entry is [\"key\", value]");
    if (std::string why = addItem(kv[0].toString().toStdString(), kv[1], actions.values, warnings); !why.empty())
      return bad(why);
  }
  return true;
}

bool writeActions(const std::string& path, const Actions& actions, std::string& error) {
  QJsonArray pairs;
  for (const ScriptItem& item : actions.values) {
    const QString key = QString::fromStdString(keyToString(item.key));
    pairs.append(QJsonArray{key, item.type == QUO_TYPE_TEXT ? QJsonValue(QString::fromStdString(item.text))
                                                            : QJsonValue(item.integer)});
  }
  const QJsonObject obj{{"playInfo", actions.playInfo}, {"descriptor", pairs}};
  const QByteArray json = QJsonDocument(obj).toJson();
  if (!writeFileAtomically(path, reinterpret_cast<const uint8_t*>(json.constData()), size_t(json.size()), error)) {
    // "cancelled" is passed on without the prefix, so a caller can still recognise it by comparing
    // the text.
    if (error != "cancelled") error = "cannot write actions file: " + error;
    return false;
  }
  return true;
}

void checkActions(Actions& actions, const std::vector<ScriptKey>& keys, std::vector<std::string>& warnings) {
  Descriptor kept;
  for (ScriptItem item : actions.values) {
    const std::string key = keyToString(item.key);
    // The list holds the controls, keyed by four digits; other keys (text slots, the size of
    // a recording) are the plug-in's own and pass unchecked.
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      kept.push_back(std::move(item));
      continue;
    }
    const auto k = std::find_if(keys.begin(), keys.end(), [&](const ScriptKey& s) { return s.key == key; });
    // Taken before any clamping, so the warnings quote the number as it was given.
    const std::string value = item.type == QUO_TYPE_TEXT ? inQuotes(item.text) : std::to_string(item.integer);
    if (k == keys.end()) {
      warnings.push_back("key " + key + " = " + value + ": the filter has no such scripted key; it is ignored");
      continue;
    }
    const std::string named = "key " + key + " (" + k->name + ") = " + value;
    if (item.type == QUO_TYPE_TEXT) {
      warnings.push_back(named + ": a text where a number belongs; it is ignored");
      continue;
    }
    // With a range of 0..100, 150 is kept as 100 and a warning tells of it.
    if (item.integer < k->min || item.integer > k->max) {
      const int32_t clamped = std::clamp(item.integer, k->min, k->max);
      warnings.push_back(named + ": outside " + std::to_string(k->min) + ".." + std::to_string(k->max) + "; " +
                         std::to_string(clamped) + " is used");
      item.integer = clamped;
    }
    // Comes after the clamp, so the index starts at 0 and a value clamped onto a separator is
    // caught too. With min 1 and items "A|--|B", value 2 gives index 1, the separator. The 64-bit
    // subtraction cannot overflow.
    if (k->kind == "popup" && itemAt(k->items, int64_t(item.integer) - k->min) == "--") {
      warnings.push_back(named + ": a separator of the menu, not an entry; it is ignored");
      continue;
    }
    kept.push_back(std::move(item));
  }
  actions.values = std::move(kept);
}

std::optional<std::vector<ScriptKey>> readScriptKeys(const std::string& bundle, std::string& error) {
  const std::string path = (std::filesystem::path(bundle) / "Contents" / "Resources" / kScriptKeysFile).string();
  std::error_code ec;
  // An absent list returns nullopt with error untouched, whereas an unreadable or malformed one
  // sets error. Callers must pass in an empty error to tell the two apart. A failed lookup counts
  // as absent.
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  Bytes bytes;
  if (!readRegularFile(path, "list of scripted keys", kMaxActionsBytes, bytes, error)) return std::nullopt;
  auto keys = parseScriptKeys(std::string(bytes.begin(), bytes.end()));
  if (!keys) error = "the list of scripted keys " + path + " is malformed";
  return keys;
}

}  // namespace quo::host
