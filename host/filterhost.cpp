// filterhost: runs one filter plug-in bundle on an image file.
#include "Actions.h"
#include "Bundle.h"
#include "Host.h"
#include "ImageIO.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quo::host;

namespace {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2, kCancelled = 3 };

const char* kUsageText =
    "usage: filterhost run BUNDLE INPUT OUTPUT [options]\n"
    "       filterhost about BUNDLE\n"
    "BUNDLE is a path to NAME.plugin or a NAME found in the plugins folder of this build.\n"
    "options:\n"
    "  --mask FILE        grey image of the input's size: the selection (white selected)\n"
    "  --rect X,Y,W,H     filter rectangle in pixels (default: the mask's bounds or the image)\n"
    "  --title TEXT       document title the host reports (default: the input's file name)\n"
    "  --actions FILE     replay script values from FILE (without the dialog unless its\n"
    "                     playInfo is 1)\n"
    "  --record FILE      write the run's script values to FILE\n"
    "  --host-version N   major version the host reports (default 13)\n"
    "  --overwrite-input  allow OUTPUT to be INPUT\n"
    "  --no-progress      no progress bar\n"
    "exit status: 0 done, 3 cancelled, 2 bad usage, 1 any other failure (no output written)\n";

struct Options {
  std::string bundle, input, output, mask, title, actions, record;
  std::optional<VRect> rect;
  int hostVersion = 13;
  bool about = false, overwriteInput = false, progress = true, titleGiven = false;
};

std::atomic<bool> g_interrupted{false};
void onInterrupt(int) { g_interrupted = true; }

int fail(const std::string& message, int code = kFailed) {
  std::fprintf(stderr, "filterhost: %s\n", message.c_str());
  return code;
}

bool parseInt(const std::string& s, int& out) {
  try {
    size_t used = 0;
    long v = std::stol(s, &used);
    if (used != s.size() || v < INT32_MIN || v > INT32_MAX) return false;
    out = int(v);
    return true;
  } catch (...) {
    return false;
  }
}

bool parseRect(const std::string& s, VRect& r) {
  int v[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? s.find(',', start) : s.size();
    if (end == std::string::npos || !parseInt(s.substr(start, end - start), v[i])) return false;
    start = end + 1;
  }
  if (v[2] <= 0 || v[3] <= 0) return false;
  r = {v[1], v[0], v[1] + v[3], v[0] + v[2]};
  return true;
}

// Returns an error text, empty on success.
std::string parseArgs(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--about") o.about = true;  // the same as the command about
    else if (a == "--overwrite-input") o.overwriteInput = true;
    else if (a == "--no-progress") o.progress = false;
    else if (a == "--mask") { if (!value(o.mask)) return "--mask needs a file"; }
    else if (a == "--title") { if (!value(o.title)) return "--title needs a text"; o.titleGiven = true; }
    else if (a == "--actions") { if (!value(o.actions)) return "--actions needs a file"; }
    else if (a == "--record") { if (!value(o.record)) return "--record needs a file"; }
    else if (a == "--rect") {
      VRect r;
      if (!value(v) || !parseRect(v, r)) return "--rect needs X,Y,W,H with a width and height above 0";
      o.rect = r;
    } else if (a == "--host-version") {
      if (!value(v) || !parseInt(v, o.hostVersion) || o.hostVersion < 1 || o.hostVersion > 32767)
        return "--host-version needs a number from 1 to 32767";
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else {
      positional.push_back(a);
    }
  }
  // "run" may be left out; "about BUNDLE" is the same as "--about BUNDLE".
  if (!positional.empty() && (positional[0] == "run" || positional[0] == "about")) {
    o.about = o.about || positional[0] == "about";
    positional.erase(positional.begin());
  }
  if (o.about ? positional.size() != 1 : positional.size() != 3) return "wrong number of arguments";
  o.bundle = positional[0];
  if (!o.about) {
    o.input = positional[1];
    o.output = positional[2];
  }
  return {};
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// A display a person sees: offscreen rendering has no one to click OK, so a dialog shown
// there would wait for ever.
bool haveDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (qpa && std::string(qpa).starts_with("offscreen")) return false;
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Without a display the run goes offscreen; a window the plug-in opens anyway is closed
// at once (its dialog then ends as cancelled) and the run fails with a clear message.
class WindowGuard : public QObject {
 public:
  bool opened = false;
  bool eventFilter(QObject* obj, QEvent* event) override {
    if (event->type() == QEvent::Show && obj->isWidgetType()) {
      auto* w = static_cast<QWidget*>(obj);
      if (w->isWindow()) {
        opened = true;
        QTimer::singleShot(0, w, [w] { w->close(); });
      }
    }
    return false;
  }
};

// Progress on stderr when it is a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)) {}
  ~ProgressBar() { finish(); }
  void update(int32_t done, int32_t total) {
    if (!enabled_ || total <= 0) return;
    int percent = int(std::clamp<int64_t>(int64_t(done) * 100 / total, 0, 100));
    if (percent == last_) return;
    last_ = percent;
    constexpr int width = 40;
    std::string bar(size_t(percent * width / 100), '#');
    bar.resize(width, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
  }
  void finish() {
    if (last_ >= 0) std::fputc('\n', stderr);
    last_ = -1;
  }

 private:
  bool enabled_;
  int last_ = -1;
};

std::string describe(int16_t result) {
  switch (result) {
    case QUO_PARAM_ERR: return "bad parameter (-50)";
    case QUO_MEM_FULL_ERR: return "not enough memory (-108)";
    default: return "result code " + std::to_string(result);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  if (std::string err = parseArgs(argc, argv, o); !err.empty()) {
    std::fputs(kUsageText, stderr);
    return fail(err, kUsage);
  }

  std::string error;
  Actions actions;
  if (!o.actions.empty() && !readActions(o.actions, actions, error)) return fail(error);
  // The dialog, when there is one, needs a display; replayed actions need none.
  const bool display = haveDisplay();
  const bool needsDialog = o.about || o.actions.empty() || actions.playInfo == QUO_PLAY_DISPLAY;
  if (needsDialog && !display)
    return fail(o.about ? std::string("the about window needs a display (DISPLAY or WAYLAND_DISPLAY)")
                        : std::string("the filter's dialog needs a display (DISPLAY or WAYLAND_DISPLAY); "
                                      "replay values with --actions FILE to run without it"));
  if (!display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The plug-ins' dialogs use widgets, so the application exists before any plug-in call.
  QApplication app(argc, argv);
  WindowGuard guard;
  if (!display) app.installEventFilter(&guard);

  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path bundlePath = resolveBundle(o.bundle, ec ? fs::path(argv[0]) : self);
  Bundle bundle;
  if (!bundle.load(bundlePath)) return fail(bundle.error());

  Host host;
  if (o.about) {
    int16_t result = host.runAbout(bundle.entry());
    return result ? fail("the about window failed: " + describe(result)) : kOk;
  }

  if (!o.overwriteInput && sameFile(o.input, o.output))
    return fail("OUTPUT is the INPUT file; pass --overwrite-input to replace it", kUsage);
  HostImage image;
  double dpi = 72;
  if (!loadImage(o.input, image, dpi, error)) return fail(error);
  ImageMetadata meta = readMetadata(o.input);
  meta.dotsPerInch = dpi;
  host.setImage(image);

  VRect rect{0, 0, image.height, image.width};
  if (!o.mask.empty()) {
    HostImage mask;
    if (!loadMask(o.mask, image.width, image.height, mask, error)) return fail(error);
    VRect box{image.height, image.width, 0, 0};
    for (int32_t y = 0; y < mask.height; ++y)
      for (int32_t x = 0; x < mask.width; ++x)
        if (mask.sample(x, y, 0)) {
          box = {std::min(box.top, y), std::min(box.left, x), std::max(box.bottom, y + 1),
                 std::max(box.right, x + 1)};
        }
    if (box.right <= box.left) return fail("the mask " + o.mask + " selects nothing");
    rect = box;
    host.setMask(std::move(mask));
  }
  if (o.rect) {
    const VRect& r = *o.rect;
    if (r.left < 0 || r.top < 0 || r.right > image.width || r.bottom > image.height ||
        r.right <= r.left || r.bottom <= r.top)
      return fail("--rect must lie inside the " + std::to_string(image.width) + "x" +
                  std::to_string(image.height) + " image and not be empty", kUsage);
    rect = r;
  }
  host.setFilterRect(rect);

  HostOptions& ho = host.options();
  ho.hostVersion = o.hostVersion << 16;
  ho.title = o.titleGiven ? o.title : fs::path(o.input).filename().string();
  ho.exif = meta.exif;
  ho.resolution = QuoFixed(dpi * QUO_FIXED_ONE);
  ho.hdpi = true;
  if (!o.actions.empty()) {
    ho.script = actions.values;
    ho.playInfo = actions.playInfo;
  }

  ProgressBar progress(o.progress);
  host.progressHook = [&](int32_t done, int32_t total) { progress.update(done, total); };
  std::signal(SIGINT, onInterrupt);
  host.abortHook = [] { return g_interrupted.load(); };

  RunResult run = host.run(bundle.entry());
  progress.finish();
  if (guard.opened)
    return fail("the filter opened its dialog, but there is no display: set DISPLAY or WAYLAND_DISPLAY");
  if (run.result == QUO_USER_CANCELED_ERR || (g_interrupted && !run.committed))
    return fail("cancelled; nothing written", kCancelled);
  if (!run.committed) return fail("the filter failed: " + describe(run.result) + "; nothing written");

  // A replayed run is not recorded again by the plug-in: its values are the replayed ones.
  const std::optional<Descriptor> recorded = host.recorded() ? host.recorded() : ho.script;
  if (!o.record.empty() && !recorded)
    return fail("the filter recorded no script values; nothing written");
  std::string warning;
  if (!saveImageAtomically(host.output(), o.output, meta, error, warning)) return fail(error);
  if (!warning.empty()) std::fprintf(stderr, "filterhost: warning: %s\n", warning.c_str());
  if (!o.record.empty() && !writeActions(o.record, Actions{*recorded, QUO_PLAY_DONT_DISPLAY}, error))
    return fail(error);
  return kOk;
}
