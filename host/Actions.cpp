#include "Actions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace quo::host {
namespace {

// One key and its value; an error text, empty when the pair is good.
std::string addItem(const QString& name, const QJsonValue& v, Descriptor& values) {
  const std::string key = name.toStdString();
  auto id = keyFromString(key);
  if (!id) return "key \"" + key + "\" is not four characters";
  ScriptItem item;
  item.key = *id;
  const double d = v.toDouble();
  if (v.isString()) {
    item.type = QUO_TYPE_TEXT;
    item.text = v.toString().toStdString();
  } else if (v.isDouble() && d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() &&
             d <= std::numeric_limits<int32_t>::max()) {
    item.integer = int32_t(d);
  } else {
    return "value of \"" + key + "\" is neither a 32-bit integer nor a text";
  }
  values.push_back(std::move(item));
  return {};
}

}  // namespace

bool readActions(const std::string& path, Actions& actions, std::string& error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read actions file " + path;
    return false;
  }
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
  const QJsonObject obj = doc.object();
  auto bad = [&](const std::string& why) {
    error = "actions file " + path + ": " + why;
    return false;
  };
  if (doc.isNull()) return bad(parse.errorString().toStdString());
  if (!doc.isObject() || !obj.value("descriptor").isArray())
    return bad("expected {\"playInfo\": 0, \"descriptor\": [[\"0003\", 40], ...]}");
  actions = Actions{};
  if (obj.contains("playInfo")) {
    const double p = obj.value("playInfo").toDouble(-1);
    if (p != QUO_PLAY_DONT_DISPLAY && p != QUO_PLAY_DISPLAY && p != QUO_PLAY_SILENT)
      return bad("playInfo must be 0, 1 or 2");
    actions.playInfo = int16_t(p);
  }
  for (const QJsonValue& pair : obj.value("descriptor").toArray()) {
    const QJsonArray kv = pair.toArray();
    if (kv.size() != 2 || !kv[0].isString()) return bad("each descriptor entry is [\"key\", value]");
    if (std::string why = addItem(kv[0].toString(), kv[1], actions.values); !why.empty()) return bad(why);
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
  QSaveFile file(QString::fromStdString(path));
  const QJsonObject obj{{"playInfo", actions.playInfo}, {"descriptor", pairs}};
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(obj).toJson()) < 0 || !file.commit()) {
    error = "cannot write actions file " + path;
    return false;
  }
  return true;
}

}  // namespace quo::host
