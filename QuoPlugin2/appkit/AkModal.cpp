/*
 * Answers a dialog's questions with Qt's own modal widgets. Each request becomes a Qt dialog or
 * menu made for that one call, which runs its own event loop until the user ends it, so the caller
 * blocks and then gets a plain value back. Titles and messages pass through toQ because they are
 * Mac Roman, while folders, file names and extensions are read as UTF-8. Nothing is kept between
 * calls, so they can come in any order.
 */
#include "AkModal.h"

#include "AkQt.h"
#include "AkView.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>

namespace ak {
namespace {

// Rebuilds m inside q, calling itself for submenus. All levels share one chosen, so a pick at any
// depth lands in the same variable, which must outlive the menu's run.
void fill(QMenu& q, const Menu& m, int& chosen) {
    for (const MenuItem& it : m.items) {
        if (it.separator) {
            q.addSeparator();
            continue;
        }
        if (it.submenu) {
            QMenu* sub = q.addMenu(toQ(it.title));
            sub->setEnabled(it.enabled);
            fill(*sub, *it.submenu, chosen);
            continue;
        }
        QAction* a = q.addAction(toQ(it.title));
        a->setEnabled(it.enabled);
        a->setCheckable(it.checked);
        a->setChecked(it.checked);
        // 0 is also what a dismissed menu leaves in chosen, so an item that matters needs another
        // tag.
        const int tag = it.tag;
        QObject::connect(a, &QAction::triggered, a, [&chosen, tag] { chosen = tag; });
    }
}

// "txt" becomes "*.txt"; an empty type gives a null string, which sets no filter.
QString filterFor(const std::string& type) {
    return type.empty() ? QString() : QStringLiteral("*.%1").arg(QString::fromStdString(type));
}

class QtModalServices : public ModalServices {
public:
    int alert(const AlertRequest& r) override {
        // Owned by the newest visible window of ours, so that it stacks above the dialog, which
        // stays on top of the host's windows.
        QWidget* owner = nullptr;
        // Runs to the end and keeps the last match, so the order of allWindows decides. With no
        // visible window the box has no owner.
        for (Window* w : allWindows())
            if (w->top() && w->top()->isVisible()) owner = w->top();
        QMessageBox box(owner);
        box.setIcon(r.style == AlertStyle::Info      ? QMessageBox::Information
                    : r.style == AlertStyle::Warning ? QMessageBox::Warning
                                                     : QMessageBox::Critical);
        // The title bar names the filter too, instead of the application's name.
        box.setWindowTitle(toQ(r.title));
        box.setText(toQ(r.title));
        box.setInformativeText(toQ(r.message));
        QPushButton* first = box.addButton(toQ(r.first), QMessageBox::AcceptRole);
        if (!r.second.empty()) box.addButton(toQ(r.second), QMessageBox::RejectRole);
        box.setDefaultButton(first);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // Fires once exec's loop is running, when the box is already shown and can be raised.
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
        box.exec();
        // Escape or the close box counts as Qt's escape button: the reject button when there are
        // two, giving 2, or the only button, giving 1.
        return box.clickedButton() == first ? 1 : 2;
    }

    int popUpMenu(const Menu& m, Window* w, View* forView, Point at) override {
        QMenu q;
        int chosen = 0;
        fill(q, m, chosen);
        QWidget* top = w ? w->top() : nullptr;
        // Window points count up from the bottom edge, Qt's down from the top: y 30 in a window
        // 400 high becomes 370. Without a window the point is used as a screen position, unturned.
        const QPoint local(int(at.x), top ? int(top->height() - at.y) : int(at.y));
        q.exec(top ? top->mapToGlobal(local) : local);
        return chosen;
    }

    std::optional<std::string> openPanel(const PanelRequest& r) override {
        // A file is expected: folders can be browsed but not chosen.
        QFileDialog d(nullptr, toQ(r.title), QString::fromStdString(r.folder), filterFor(r.fileType));
        d.setFileMode(QFileDialog::ExistingFile);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
        return d.selectedFiles().front().toStdString();
    }

    std::optional<std::string> savePanel(const PanelRequest& r) override {
        QFileDialog d(nullptr, toQ(r.title), QString::fromStdString(r.folder), filterFor(r.fileType));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        // Added by Qt when the typed name has no extension: "a" comes back as "a.txt" for type
        // "txt".
        if (!r.fileType.empty()) d.setDefaultSuffix(QString::fromStdString(r.fileType));
        d.selectFile(QString::fromStdString(r.suggested));
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
        return d.selectedFiles().front().toStdString();
    }

    std::optional<uint32_t> colorPanel(uint32_t initial, const std::string& title) override {
        const QColor c = QColorDialog::getColor(colorFromBgr(initial), nullptr, toQ(title));
        if (!c.isValid()) return std::nullopt;
        // Red sits in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF. Alpha is
        // dropped.
        return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    }
};

}  // namespace

std::unique_ptr<ModalServices> makeQtModalServices() { return std::make_unique<QtModalServices>(); }

}  // namespace ak
