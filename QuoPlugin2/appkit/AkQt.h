#pragma once
// Qt side of the AppKit layer, shared by its own sources only.

#include "AkView.h"

#include <QColor>
#include <QCursor>
#include <QString>

namespace ak {

QString toQ(const std::string& macRoman);
std::string fromQ(const QString& s);
QColor colorFromBgr(uint32_t bgr);
unsigned modifiersFromQt(Qt::KeyboardModifiers m);
void setCurrentEvent(const EventInfo& e);
// Sets the application's font to the dialogs' family at the regular control size.
void useDialogFont();
const std::vector<Window*>& allWindows();

struct Cursor::Impl {
    QCursor cursor;
    bool image = false;
};

}  // namespace ak
