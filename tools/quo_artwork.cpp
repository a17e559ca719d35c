// Draws the bundle artwork: the framework's 16 x 16 cursors (hot spots as the cursor table gives
// them) and the dialog's tool and menu button images.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

const QColor kInk(30, 30, 30), kPaper(250, 250, 250), kAccent(40, 110, 220), kGrey(160, 160, 160);

// ARGB32 keeps an alpha channel, so cursors can start fully transparent while button images start
// from an opaque face colour.
QImage canvas(int size, QColor fill) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(fill);
  return img;
}

// A failed write is reported here and handed back as false, so main can go on with the remaining
// images. TIFF support comes from a Qt image format plugin, and without it the cursor saves fail
// here.
bool save(const QImage& img, const QString& path, const char* format) {
  if (img.save(path, format)) return true;
  std::fprintf(stderr, "quo_artwork: cannot write %s\n", qPrintable(path));
  return false;
}

// Outlined strokes read on any background: paper halo first, ink on top.
void haloLine(QPainter& p, QPointF a, QPointF b) {
  p.setPen(QPen(kPaper, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(a, b);
  p.setPen(QPen(kInk, 1, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(a, b);
}

// dir must be a unit vector pointing towards the tip, since the factor 3 sets the head's length
// and half width in pixels. With tip (7.5, 0.5) and dir (0, -1), side is (1, 0) and the back
// corners land on (10.5, 3.5) and (4.5, 3.5). Draw the shaft first, so the head covers its end.
void arrowHead(QPainter& p, QPointF tip, QPointF dir) {
  const QPointF side(-dir.y(), dir.x());
  QPolygonF head{tip, tip - 3 * dir + 3 * side, tip - 3 * dir - 3 * side};
  p.setPen(QPen(kPaper, 1));
  p.setBrush(kInk);
  p.drawPolygon(head);
}

void hand(QPainter& p, QColor fill) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(fill);
  // Fingers first, the palm over their roots, the thumb on the side.
  for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(4.5 + 2.5 * i, 1.5 + (i == 0 || i == 3), 2.5, 8), 1.2, 1.2);
  p.drawRoundedRect(QRectF(0.5, 7.5, 5, 2.5), 1.2, 1.2);
  // Without a pen the rectangle only fills, which wipes out the finger outlines where they run
  // into the palm. The ink pen has to come back before the palm is drawn.
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(5, 7, 9.5, 2));
  p.setPen(QPen(kInk, 1));
  // The path stays open between its two ends at y 7.5. Filling closes it implicitly but no stroke
  // is drawn there, so the fingers join the palm without a line across.
  QPainterPath palm;
  palm.moveTo(4.5, 7.5);
  palm.lineTo(4.5, 12);
  palm.quadTo(5.5, 14.5, 8, 14.5);
  palm.lineTo(11, 14.5);
  palm.quadTo(14.5, 14.5, 14.5, 10.5);
  palm.lineTo(14.5, 7.5);
  p.drawPath(palm);
}

// Both colours are parameters so that the unavailable look can reuse the shape in greys. The tip
// lies at the lower left, near (1, 14).
void eyedropper(QPainter& p, QColor ink, QColor fill) {
  p.setPen(QPen(ink, 1));
  p.setBrush(fill);
  QPolygonF body{{1, 14}, {1, 12}, {9, 4}, {11, 6}, {3, 14}};
  p.drawPolygon(body);
  // The brush changes from fill to ink here, which makes the bulb solid while the tube keeps the
  // fill colour.
  p.setBrush(ink);
  p.drawEllipse(QRectF(9.5, 0.5, 5, 5));
  p.drawLine(QPointF(8, 3), QPointF(12, 7));
}

void splitLine(QPainter& p, QColor ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(1.5, 2.5, 12, 10));
  // Tints the left half with the ink at alpha 90 of 255, so the face colour still shows through.
  // The frame runs from x 1.5 to 13.5, which puts the dividing bar at its middle, 7.5.
  p.fillRect(QRectF(2, 3, 5.5, 9.5), QColor(ink.red(), ink.green(), ink.blue(), 90));
  p.setPen(QPen(ink, 2));
  p.drawLine(QPointF(7.5, 0), QPointF(7.5, 15));
}

// A tool button image: 22 x 22, the glyph centred, a pressed look when on.
QImage toolImage(bool on, const Draw& glyph) {
  QImage img = canvas(22, on ? QColor(205, 220, 245) : QColor(236, 236, 236));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(on ? kAccent : kGrey, 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, 21, 21), 3, 3);
  // Glyphs are drawn in the same 16 x 16 space as the cursors, and 3 + 16 + 3 gives the 22 pixels
  // of the button. The frame above must be drawn before this shift.
  p.translate(3, 3);
  glyph(p);
  return img;
}

QImage menuButton() {
  QImage img = canvas(25, QColor(236, 236, 236));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kGrey, 1));
  p.setBrush(kPaper);
  p.drawEllipse(QRectF(1.5, 1.5, 22, 22));
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawPolygon(QPolygonF{{7.5, 10}, {17.5, 10}, {12.5, 16}});
  return img;
}

QImage cursor(const Draw& glyph) {
  QImage img = canvas(16, Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  glyph(p);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: quo_artwork OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(out + "/cursors") || !QDir().mkpath(out + "/images")) {
    std::fprintf(stderr, "quo_artwork: cannot create %s\n", argv[1]);
    return 1;
  }
  struct Item { const char* name; QImage img; };
  const Item cursors[] = {
      {"Hand.tif", cursor([](QPainter& p) { hand(p, kPaper); })},
      {"EyeDropper.tif", cursor([](QPainter& p) { eyedropper(p, kInk, kPaper); })},
      {"MoveV.tif", cursor([](QPainter& p) {
         // The halo is 3 wide with round caps, so it reaches 1.5 past each end: from 2 back to 0.5
         // and from 13 on to 14.5, exactly the arrow tips. A longer shaft would stick out beyond
         // the heads.
         haloLine(p, {7.5, 2}, {7.5, 13});
         arrowHead(p, {7.5, 0.5}, {0, -1});
         arrowHead(p, {7.5, 14.5}, {0, 1});
       })},
      {"MoveH.tif", cursor([](QPainter& p) {
         haloLine(p, {2, 7.5}, {13, 7.5});
         arrowHead(p, {0.5, 7.5}, {-1, 0});
         arrowHead(p, {14.5, 7.5}, {1, 0});
       })},
      {"Cross.tif", cursor([](QPainter& p) {
         // The lines cross at (6.5, 10.5), the middle of pixel (6, 10) and not of the image.
         // Nothing here writes a hot spot into the file, so moving the lines also moves the
         // crossing away from a position recorded elsewhere.
         haloLine(p, {6.5, 3}, {6.5, 15});
         haloLine(p, {0.5, 10.5}, {12.5, 10.5});
       })},
      {"Resize.tif", cursor([](QPainter& p) {
         haloLine(p, {7.5, 2}, {7.5, 13});
         // The halo of this second line paints over the first line's ink next to the crossing, so
         // the order of the two calls shows in the picture.
         haloLine(p, {2, 7.5}, {13, 7.5});
         arrowHead(p, {7.5, 0.5}, {0, -1});
         arrowHead(p, {7.5, 14.5}, {0, 1});
         arrowHead(p, {0.5, 7.5}, {-1, 0});
         arrowHead(p, {14.5, 7.5}, {1, 0});
       })},
  };
  const Item images[] = {
      {"hand_on.bmp", toolImage(true, [](QPainter& p) { hand(p, kPaper); })},
      {"hand_off.bmp", toolImage(false, [](QPainter& p) { hand(p, kPaper); })},
      {"eyedropper_on.bmp", toolImage(true, [](QPainter& p) { eyedropper(p, kInk, kAccent); })},
      {"eyedropper_off.bmp", toolImage(false, [](QPainter& p) { eyedropper(p, kInk, kPaper); })},
      {"eyedropper_grey.bmp", toolImage(false, [](QPainter& p) { eyedropper(p, kGrey, QColor(225, 225, 225)); })},
      {"splitdrag_on.bmp", toolImage(true, [](QPainter& p) { splitLine(p, kAccent); })},
      {"splitdrag_off.bmp", toolImage(false, [](QPainter& p) { splitLine(p, kInk); })},
      {"buttonmenu_simple2.bmp", menuButton()},
  };
  bool ok = true;
  // The call to save stands on the right of &=, so it runs even after an earlier failure; one bad
  // file does not stop the others, but the exit code becomes 1.
  for (const Item& c : cursors) ok &= save(c.img, out + "/cursors/" + c.name, "TIFF");
  // Button images have an opaque face, so dropping the alpha channel for the BMP loses nothing.
  for (const Item& i : images) ok &= save(i.img.convertToFormat(QImage::Format_RGB32), out + "/images/" + i.name, "BMP");
  return ok ? 0 : 1;
}
