// Whether the texts of a view fit the room they have, measured with the fonts the widgets use.
#include "AkQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <climits>

namespace ak {
namespace {

constexpr int kSlack = 1;  // a pixel of rounding between measuring and drawing

// Reads back the pointer that View stores on its widget. Unlike View::fromWidget it does not climb
// to the parents, so an inner Qt widget that is not itself a view's widget gives null.
const View* viewOf(const QWidget* w) {
    const QVariant v = w->property("akview");
    return v.isValid() ? reinterpret_cast<const View*>(v.value<quintptr>()) : nullptr;
}

// Collects into the caller's vector by reference, so a Checker must not outlive that vector.
struct Checker {
    std::vector<TextFitProblem>& out;

    void report(const QString& text, int need, int room, const char* why) {
        // The slack is inclusive: with a room of 100, a need of 101 passes and 102 is reported.
        if (need > room + kSlack) out.push_back({fromQ(text), double(need), double(room), why});
    }

    // The text's own rectangle inside w: its width placed by the alignment, one line of the
    // font's height centred vertically (frames may overlap by a pixel; glyphs may not).
    static QRect textRect(const QWidget* w, int textWidth, Qt::Alignment align) {
        int x = 0;
        // Any other alignment leaves x at 0, as for left-aligned text. Vertically, a 14-pixel font
        // in a widget 20 high gives y = 3.
        if (align & Qt::AlignRight) x = w->width() - textWidth;
        else if (align & Qt::AlignHCenter) x = (w->width() - textWidth) / 2;
        const int h = std::min(QFontMetrics(w->font()).height(), w->height());
        return QRect(x, (w->height() - h) / 2, std::min(textWidth, w->width()), h);
    }

    // A text cut by the edges of the superview, or drawn over by a shown control beside it.
    void placement(const QWidget* w, const QString& text, const QRect& inWidget) {
        const QWidget* parent = w->parentWidget();
        if (!parent || text.isEmpty()) return;
        // From here on the rectangle is in the parent's coordinates, the same ones that
        // parent->rect() and the siblings' geometry() use.
        const QRect r = inWidget.translated(w->pos());
        // A text 80 wide starting at x = 150 in a parent 200 wide keeps 50 visible pixels, so it
        // is reported with need 80 and room 50. Only widths are compared.
        const QRect visible = r.intersected(parent->rect());
        report(text, r.width(), visible.width(), "cut by the edge of its superview");
        if (w->isHidden()) return;  // a hidden control may share its place with the one shown
        for (const QObject* o : parent->children()) {
            const auto* s = qobject_cast<const QWidget*>(o);
            if (!s || s == w || s->isHidden()) continue;
            const View* v = viewOf(s);
            // Plain Qt widgets have no view, and containers and boxes are not Controls, so a box
            // drawn around the text does not count as covering it. A TabView is a Control and has
            // to be excluded by name.
            if (!v || !dynamic_cast<const Control*>(v) || dynamic_cast<const TabView*>(v)) continue;
            const QRect overlap = r.intersected(s->geometry());
            // Each covering sibling is reported on its own, so one text can give several entries.
            if (!overlap.isEmpty()) report(text, r.width(), r.width() - overlap.width(), "covered by a control beside it");
        }
    }

    void label(const QLabel* l) {
        const QString text = l->text();
        if (text.isEmpty()) return;
        const QFontMetrics fm(l->font());
        if (l->wordWrap()) {
            // Lines break between words, so the widest single word sets the least width the label
            // needs.
            int word = 0;
            for (const QString& wd : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
                word = std::max(word, fm.horizontalAdvance(wd));
            report(text, word, l->width(), "a word wider than its frame");
            // The height given is practically unlimited, so the result is the full height of the
            // wrapped text at this width. The width is kept at 1 or more so that a collapsed label
            // still gives a usable rectangle.
            const QRect need = fm.boundingRect(QRect(0, 0, std::max(1, l->width()), INT_MAX / 4),
                                               int(l->alignment()) | Qt::TextWordWrap, text);
            report(text, need.height(), l->height(), "more lines than its frame holds");
            // The text's one-line width is capped at the label's: 300 pixels of text in a label
            // 120 wide are placed as 120, since wrapping keeps them inside.
            placement(l, text, textRect(l, std::min(fm.horizontalAdvance(text), l->width()), l->alignment()));
        } else {
            const int tw = fm.horizontalAdvance(text);
            report(text, tw, l->width(), "wider than its frame");
            placement(l, text, textRect(l, tw, l->alignment()));
        }
    }

    void button(const QAbstractButton* b) {
        const QString text = b->text();
        if (text.isEmpty()) return;
        const QFontMetrics fm(b->font());
        const int tw = fm.horizontalAdvance(text);
        if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
            // The size hint includes the indicator and its spacing as well as the text, so it is
            // the whole width the button needs.
            report(text, b->sizeHint().width(), b->width(), "wider than its frame");
            // What the hint holds beyond the text: a hint of 90 with a text of 70 gives 20. The
            // rectangle placed below starts at the widget's left edge and so covers the indicator
            // too.
            const int lead = b->sizeHint().width() - tw;
            placement(b, text, textRect(b, std::min(b->width(), lead + tw), Qt::AlignLeft));
            return;
        }
        const auto* p = qobject_cast<const QPushButton*>(b);
        // A text 60 wide needs 66 pixels in a push button with a frame, and 62 in a flat one or
        // another kind of button.
        const int margin = p && !p->isFlat() ? 6 : 2;
        report(text, tw + margin, b->width(), "wider than its button");
        placement(b, text, textRect(b, tw, Qt::AlignHCenter));
    }

    void popUp(const QComboBox* c) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = false;
        // The style tells how much of the combo box is left for the text once its arrow and frame
        // are taken off.
        const int room =
            c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
        const QFontMetrics fm(c->font());
        // Every item is measured, not just the current one, because each of them is shown in the
        // same field once it is chosen.
        for (int i = 0; i < c->count(); ++i) {
            const QString t = c->itemText(i);
            if (!t.isEmpty()) report(t, fm.horizontalAdvance(t) + 2, room, "a pop-up item wider than the pop-up");
        }
        if (c->currentIndex() >= 0) {
            const QRect field =
                c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            // The whole field stands in for the text, so a control over its empty end is reported
            // even when the current item is short.
            placement(c, c->currentText(), textRect(c, field.width(), Qt::AlignLeft).translated(field.x(), 0));
        }
    }

    void tabs(const QTabBar* bar, const QWidget* owner) {
        for (int i = 0; i < bar->count(); ++i) {
            // tabRect() is in the bar's coordinates; adding the bar's position makes it comparable
            // with the owner's width.
            const QRect r = bar->tabRect(i).translated(bar->pos());
            // QRect::right() is the last pixel inside, hence the + 1: a tab at x = 150 and 60 wide
            // needs 210.
            report(bar->tabText(i), r.right() + 1, owner->width(), "a tab beyond the tab view's edge");
            const int need = QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i)) + 8;
            report(bar->tabText(i), need, r.width(), "wider than its tab");
        }
    }
};

}  // namespace

// Examines this one view and not its subviews, so a caller has to visit each view of a tree. A
// null view or one without a widget gives an empty list. Tab views and segmented controls are
// recognised by their View class because their texts sit in child widgets; the rest are told apart
// by their Qt class.
std::vector<TextFitProblem> textFitProblems(const View* v) {
    std::vector<TextFitProblem> out;
    if (!v || !v->qwidget()) return out;
    Checker c{out};
    const QWidget* w = v->qwidget();
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        c.label(l);
    } else if (const auto* t = dynamic_cast<const TabView*>(v)) {
        // Only direct children are searched, so the bar of a tab view nested in a page is not
        // taken for this one's.
        if (const auto* bar = w->findChild<const QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) c.tabs(bar, w);
        (void)t;
    } else if (dynamic_cast<const Segmented*>(v)) {
        for (const auto* b : w->findChildren<const QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            const int need = QFontMetrics(b->font()).horizontalAdvance(b->text()) + 6;
            c.report(b->text(), need, b->width(), "wider than its segment");
        }
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // A tool button ends in this branch without a report; those inside a Segmented are
        // measured through their owner above.
        if (!qobject_cast<const QToolButton*>(b)) c.button(b);
    } else if (const auto* p = qobject_cast<const QComboBox*>(w)) {
        c.popUp(p);
    } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        // A title 100 wide needs a box of 116.
        const int need = QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16;
        c.report(g->title(), need, g->width(), "a box title wider than its box");
    }
    return out;
}

}  // namespace ak
