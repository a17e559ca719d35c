#include "Actions.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace quo::host {

bool readActions(const std::string& path, Descriptor& values, std::string& error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    error = "cannot read actions file " + path;
    return false;
  }
  QJsonParseError parse;
  QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
  if (doc.isNull() || !doc.isObject() || !doc.object().value("values").isObject()) {
    error = "actions file " + path + " is not {\"values\": {...}}" +
            (doc.isNull() ? ": " + parse.errorString().toStdString() : "");
    return false;
  }
  values.clear();
  const QJsonObject obj = doc.object().value("values").toObject();
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string name = it.key().toStdString();
    auto key = keyFromString(name);
    if (!key) {
      error = "actions file " + path + ": key \"" + name + "\" is not four characters";
      return false;
    }
    ScriptItem item;
    item.key = *key;
    const QJsonValue v = it.value();
    const double d = v.toDouble();
    if (v.isString()) {
      item.type = QUO_TYPE_TEXT;
      item.text = v.toString().toStdString();
    } else if (v.isDouble() && d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() &&
               d <= std::numeric_limits<int32_t>::max()) {
      item.integer = int32_t(d);
    } else {
      error = "actions file " + path + ": value of \"" + name + "\" is neither a 32-bit integer nor a text";
      return false;
    }
    values.push_back(std::move(item));
  }
  return true;
}

bool writeActions(const std::string& path, const Descriptor& values, std::string& error) {
  QJsonObject obj;
  for (const ScriptItem& item : values) {
    const QString key = QString::fromStdString(keyToString(item.key));
    if (item.type == QUO_TYPE_TEXT)
      obj.insert(key, QString::fromStdString(item.text));
    else
      obj.insert(key, item.integer);
  }
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(QJsonDocument(QJsonObject{{"values", obj}}).toJson()) < 0 || !file.commit()) {
    error = "cannot write actions file " + path;
    return false;
  }
  return true;
}

}  // namespace quo::host
