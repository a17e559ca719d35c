// Draws the colour-styling filter's own artwork: the tool buttons of its preview tools (hand,
// drag-adjust eyedropper, cross, brush, eraser, split drag) in their on, off and unavailable
// looks, undo and redo, the page arrows, its menu button, and the two drag-adjust cursors
// 113 (adjusting a slider) and 114 (adjusting a curve point), beside the shared artwork.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Glyph = std::function<void(QPainter&, QColor ink)>;

const QColor kInk(30, 30, 30), kAccent(40, 110, 220), kGrey(165, 165, 165), kPaper(250, 250, 250);

enum class Look { On, Off, Grey };

// A 22 x 22 button face with the glyph centred; "on" is pressed and blue, "grey" unavailable.
QImage button(Look look, const Glyph& glyph) {
  QImage img(22, 22, QImage::Format_ARGB32);
  img.fill(look == Look::On ? QColor(205, 220, 245) : QColor(236, 236, 236));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(look == Look::On ? kAccent : kGrey, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(0.5, 0.5, 21, 21), 3, 3);
  p.translate(3, 3);
  glyph(p, look == Look::Grey ? kGrey : look == Look::On ? kAccent.darker(140) : kInk);
  return img;
}

void hand(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(kPaper);
  for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(4.5 + 2.5 * i, 1.5 + (i == 0 || i == 3), 2.5, 8), 1.2, 1.2);
  QPainterPath palm;
  palm.moveTo(4.5, 8);
  palm.lineTo(4.5, 12);
  palm.quadTo(5.5, 14.5, 8, 14.5);
  palm.lineTo(11, 14.5);
  palm.quadTo(14.5, 14.5, 14.5, 10.5);
  palm.lineTo(14.5, 8);
  palm.closeSubpath();
  p.drawPath(palm);
}

void dropper(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(kPaper);
  p.drawPolygon(QPolygonF{{1, 14}, {1, 12}, {8, 5}, {10, 7}, {3, 14}});
  p.setBrush(ink);
  p.drawEllipse(QRectF(9, 1, 5, 5));
  p.drawLine(QPointF(7.5, 3.5), QPointF(11.5, 7.5));
}

// The drag-adjust eyedropper: the dropper with a double arrow that says "drag to change".
void dropperAdjust(QPainter& p, QColor ink) {
  p.save();
  p.scale(0.8, 0.8);
  dropper(p, ink);
  p.restore();
  p.setPen(QPen(ink, 1.2));
  p.drawLine(QPointF(9, 13), QPointF(15, 13));
  p.drawLine(QPointF(9, 13), QPointF(11, 11));
  p.drawLine(QPointF(9, 13), QPointF(11, 15));
  p.drawLine(QPointF(15, 13), QPointF(13, 11));
  p.drawLine(QPointF(15, 13), QPointF(13, 15));
}

void cross(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1.5));
  p.drawLine(QPointF(8, 1), QPointF(8, 15));
  p.drawLine(QPointF(1, 8), QPointF(15, 8));
}

// The centre cross: a cross with a ring, as it marks the centre of a gradient or vignette.
void crossCentre(QPainter& p, QColor ink) {
  cross(p, ink);
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
}

void brush(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(ink);
  p.drawPolygon(QPolygonF{{13, 1}, {15, 3}, {8, 10}, {6, 8}});
  p.setBrush(kPaper);
  QPainterPath tip;
  tip.moveTo(6, 8);
  tip.lineTo(8, 10);
  tip.quadTo(7, 15, 1, 15);
  tip.quadTo(2, 10, 6, 8);
  p.drawPath(tip);
}

// The brush with a stroke under it: the brush tool's second button.
void brushStroke(QPainter& p, QColor ink) {
  brush(p, ink);
  p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9, 15), QPointF(15, 15));
}

void eraser(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(kPaper);
  p.drawPolygon(QPolygonF{{1, 11}, {9, 3}, {15, 9}, {9, 15}, {5, 15}});
  p.setBrush(ink);
  p.drawPolygon(QPolygonF{{1, 11}, {5, 7}, {11, 13}, {9, 15}, {5, 15}});
}

void split(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.fillRect(QRectF(2, 3, 6, 10.5), QColor(ink.red(), ink.green(), ink.blue(), 90));
  p.setPen(QPen(ink, 2));
  p.drawLine(QPointF(8, 0), QPointF(8, 16));
}

// A curved arrow back (undo) or, mirrored, forward (redo).
void turnArrow(QPainter& p, QColor ink, bool forward) {
  if (forward) {
    p.translate(16, 0);
    p.scale(-1, 1);
  }
  p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  path.moveTo(4, 7);
  path.cubicTo(8, 3, 15, 5, 13, 12);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(QPolygonF{{1, 7}, {7, 3}, {7, 10}});
}

// A filled triangle pointing left, right, up or down.
QImage arrow(int dx, int dy) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  const QPointF c(8, 8), d(dx, dy), s(-dy, dx);
  p.drawPolygon(QPolygonF{c + 5 * d, c - 4 * d + 5 * s, c - 4 * d - 5 * s});
  return img;
}

QImage menuButton() {
  QImage img(25, 25, QImage::Format_ARGB32);
  img.fill(QColor(236, 236, 236));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kGrey, 1));
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(1.5, 1.5, 22, 22), 4, 4);
  p.setPen(QPen(kInk, 1.5));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(7, 8.5 + 4 * i), QPointF(18, 8.5 + 4 * i));
  return img;
}

// The drag-adjust cursors: a dropper tip with a double arrow; 113 is 16 x 16 (hot spot 13, 4),
// 114 is 32 x 32 with the arrow up and down for curve points (hot spot 26, 12).
QImage cursor113() {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (auto [pen, w] : {std::pair{kPaper, 3.0}, {kInk, 1.0}}) {
    p.setPen(QPen(pen, w, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13, 4), QPointF(4, 13));
    p.drawLine(QPointF(1, 4), QPointF(9, 4));
    p.drawLine(QPointF(1, 4), QPointF(3.5, 1.5));
    p.drawLine(QPointF(1, 4), QPointF(3.5, 6.5));
  }
  p.setPen(QPen(kInk, 1));
  p.setBrush(kInk);
  p.drawEllipse(QPointF(13, 4), 1.5, 1.5);
  return img;
}

QImage cursor114() {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (auto [pen, w] : {std::pair{kPaper, 3.0}, {kInk, 1.0}}) {
    p.setPen(QPen(pen, w, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(26, 12), QPointF(17, 21));
    p.drawLine(QPointF(26, 3), QPointF(26, 9));
    p.drawLine(QPointF(26, 15), QPointF(26, 21));
    p.drawLine(QPointF(26, 3), QPointF(23.5, 5.5));
    p.drawLine(QPointF(26, 3), QPointF(28.5, 5.5));
    p.drawLine(QPointF(26, 21), QPointF(23.5, 18.5));
    p.drawLine(QPointF(26, 21), QPointF(28.5, 18.5));
  }
  p.setBrush(kPaper);
  p.setPen(QPen(kInk, 1));
  p.drawEllipse(QPointF(26, 12), 2, 2);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: ambrello_art OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(out + "/cursors") || !QDir().mkpath(out + "/images")) {
    std::fprintf(stderr, "ambrello_art: cannot create %s\n", argv[1]);
    return 1;
  }
  bool ok = true;
  auto save = [&](const QImage& img, const QString& name, const char* folder) {
    const bool bmp = name.endsWith(".bmp");
    const QImage shown = bmp ? img.convertToFormat(QImage::Format_RGB32) : img;
    if (!shown.save(out + "/" + folder + "/" + name, bmp ? "BMP" : name.endsWith(".tif") ? "TIFF" : "PNG")) {
      std::fprintf(stderr, "ambrello_art: cannot write %s\n", qPrintable(name));
      ok = false;
    }
  };
  // Tool buttons: "on" as .bmp, "off" and "grey" as .png (and .bmp where the dialog asks so).
  const struct { const char* base; Glyph glyph; } tools[] = {
      {"hand", hand},        {"eyedropper", dropper}, {"eyedropper2", dropperAdjust}, {"cross", crossCentre},
      {"cross2", cross},     {"brush", brush},        {"brush2", brushStroke},        {"eraser", eraser},
      {"splitdrag", split},
  };
  for (const auto& t : tools) {
    const QString b = t.base;
    save(button(Look::On, t.glyph), b + "_on.bmp", "images");
    save(button(Look::Off, t.glyph), b + "_off.png", "images");
    save(button(Look::Off, t.glyph), b + "_off.bmp", "images");
    save(button(Look::Grey, t.glyph), b + "_grey.png", "images");
  }
  // Tab icons of the tools: the glyph alone.
  for (const auto& [name, glyph] : {std::pair<const char*, Glyph>{"hand.png", hand}, {"eyedropper.png", dropper},
                                    {"cross.png", crossCentre}}) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    glyph(p, kInk);
    p.end();
    save(img, name, "images");
  }
  for (const char* look : {"off", "grey"})
    for (bool forward : {false, true}) {
      const bool grey = look[0] == 'g';
      save(button(grey ? Look::Grey : Look::Off, [forward](QPainter& p, QColor ink) { turnArrow(p, ink, forward); }),
           QString(forward ? "redo_" : "undo_") + look + ".png", "images");
    }
  save(arrow(-1, 0), "arrow_left.png", "images");
  save(arrow(1, 0), "arrow_right.png", "images");
  save(arrow(0, -1), "arrow_up.png", "images");
  save(arrow(0, 1), "arrow_down.png", "images");
  save(menuButton(), "buttonmenu_simple3.bmp", "images");
  save(cursor113(), "113.tif", "cursors");
  save(cursor114(), "114.tif", "cursors");
  return ok ? 0 : 1;
}
