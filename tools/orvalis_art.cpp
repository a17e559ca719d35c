// Draws the lighting filter's own tool images: the cross tool that places lights and picks
// colours, in its on, off and unavailable looks, beside the shared tool images.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

QImage crossImage(QColor face, QColor frame, QColor ink) {
  QImage img(22, 22, QImage::Format_RGB32);
  img.fill(face);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(frame, 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, 21, 21), 3, 3);
  // A light marker: a cross with a ring around its centre.
  p.setPen(QPen(ink, 1.5));
  p.drawLine(QPointF(11, 4), QPointF(11, 18));
  p.drawLine(QPointF(4, 11), QPointF(18, 11));
  p.setPen(QPen(ink, 1));
  p.drawEllipse(QPointF(11, 11), 4.5, 4.5);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvalis_art OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + "/images";
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "orvalis_art: cannot create %s\n", qPrintable(out));
    return 1;
  }
  const QColor ink(30, 30, 30), accent(40, 110, 220), grey(160, 160, 160);
  struct Item {
    const char* name;
    QImage img;
  } items[] = {
      {"cross_on.bmp", crossImage(QColor(205, 220, 245), accent, accent)},
      {"cross_off.bmp", crossImage(QColor(236, 236, 236), grey, ink)},
      {"cross_grey.bmp", crossImage(QColor(236, 236, 236), grey, QColor(190, 190, 190))},
  };
  bool ok = true;
  for (const Item& i : items)
    if (!i.img.save(out + "/" + i.name, "BMP")) {
      std::fprintf(stderr, "orvalis_art: cannot write %s\n", i.name);
      ok = false;
    }
  return ok ? 0 : 1;
}
