// filterhost: runs one filter plug-in bundle on an image file.
#include "Actions.h"
#include "Bundle.h"
#include "CancelSignals.h"
#include "Host.h"
#include "ImageIO.h"
#include "SafeFile.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    "       filterhost about BUNDLE [--keys]\n"
    "       filterhost --version | --help\n"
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
    "  --keys             with about: list the bundle's scripted keys for an actions file\n"
    "  --about            the same as the command about\n"
    "exit status: 0 done, 3 cancelled, 2 bad usage, 1 any other failure (no output written)\n";

struct Options {
  std::string bundle, input, output, mask, title, actions, record;
  std::optional<VRect> rect;
  int hostVersion = 13;
  bool about = false, keys = false, overwriteInput = false, progress = true, titleGiven = false;
};

int fail(const std::string& message, int code = kFailed) {
  std::fprintf(stderr, "filterhost: %s\n", message.c_str());
  return code;
}

void warn(const std::string& message) {
  size_t start = 0;
  for (size_t end; start <= message.size(); start = end + 1) {
    end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    if (end > start) std::fprintf(stderr, "filterhost: warning: %s\n", message.substr(start, end - start).c_str());
  }
}

// SIGINT and SIGTERM cancel: the plug-in sees an abort or its dialog closes as cancelled, a
// write stops at its next piece, and the exit is 3 with nothing written. The output is an
// unnamed file until it is whole, so a second signal, which ends the process at once, leaves
// nothing behind either.
void installSignals() {
  installCancelSignals();
  // Past a file-size limit a write fails with EFBIG instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool parseInt64(const std::string& s, int64_t& out) {
  try {
    size_t used = 0;
    long long v = std::stoll(s, &used);
    if (used != s.size()) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

bool parseInt(const std::string& s, int& out) {
  int64_t v;
  if (!parseInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = int(v);
  return true;
}

// X,Y,W,H with W and H above 0 and every edge a 32-bit coordinate.
bool parseRect(const std::string& s, VRect& r) {
  int64_t v[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? s.find(',', start) : s.size();
    if (end == std::string::npos || !parseInt64(s.substr(start, end - start), v[i])) return false;
    start = end + 1;
  }
  if (v[2] <= 0 || v[3] <= 0 || v[0] < INT32_MIN || v[1] < INT32_MIN || v[0] + v[2] > INT32_MAX ||
      v[1] + v[3] > INT32_MAX)
    return false;
  r = {int32_t(v[1]), int32_t(v[0]), int32_t(v[1] + v[3]), int32_t(v[0] + v[2])};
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
    else if (a == "--keys") o.keys = true;
    else if (a == "--overwrite-input") o.overwriteInput = true;
    else if (a == "--no-progress") o.progress = false;
    else if (a == "--mask") { if (!value(o.mask)) return "--mask needs a file"; }
    else if (a == "--title") { if (!value(o.title)) return "--title needs a text"; o.titleGiven = true; }
    else if (a == "--actions") { if (!value(o.actions)) return "--actions needs a file"; }
    else if (a == "--record") { if (!value(o.record)) return "--record needs a file"; }
    else if (a == "--rect") {
      VRect r;
      if (!value(v) || !parseRect(v, r))
        return "--rect needs X,Y,W,H with a width and height above 0, inside 32-bit coordinates";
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
  if (o.keys && !o.about) return "--keys goes with about BUNDLE";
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

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A display a person sees: offscreen rendering has no one to click OK, so a dialog shown
// there would wait for ever.
bool haveDisplay() {
  if (env("QT_QPA_PLATFORM").starts_with("offscreen")) return false;
  return !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
}

// What Qt says that is no news to a user of the command line, and what tells that the
// display named in the environment could not be reached.
std::atomic<bool> g_displayUnreachable{false};
QtMessageHandler g_qtDefault = nullptr;
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
  if (text.contains(QLatin1String("could not connect to display")) ||
      text.contains(QLatin1String("Could not load the Qt platform plugin"))) {
    g_displayUnreachable = true;
    return;
  }
  if (g_qtDefault) g_qtDefault(type, context, text);
}

// Where the display is not one a person sees, a window the plug-in opens is closed at once
// (its dialog then ends as cancelled) and the run fails with a clear message.
class WindowGuard : public QObject {
 public:
  std::atomic<bool> opened{false};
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
WindowGuard* g_guard = nullptr;

// Runs when the plug-in creates the application, that is when it really shows a window.
void onApplication() {
  watchCancelSignals();
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    g_guard = new WindowGuard;
    QCoreApplication::instance()->installEventFilter(g_guard);
  }
}

// No display is connected until the plug-in shows a window. Without one, windows go
// offscreen; with one, an unreachable display falls back to offscreen instead of ending
// the process.
void prepareDisplay() {
  if (!haveDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  else if (env("QT_QPA_PLATFORM").empty() && env("WAYLAND_DISPLAY").empty())
    setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
  qAddPreRoutine(onApplication);
}

std::string configHome() {
  if (std::string x = env("XDG_CONFIG_HOME"); !x.empty()) return x;
  return env("HOME") + "/.config";
}

std::string bundleName(const fs::path& bundle) {
  fs::path b = bundle;
  if (!b.has_filename()) b = b.parent_path();
  return b.stem().string();
}

std::string silentHint(const fs::path& bundle, int hostVersion) {
  const std::string folder = configHome() + "/Quillon/PS" + std::to_string(hostVersion) + "/" + bundleName(bundle);
  return "run it silently: put a file cloak.ini holding 111111 in " + folder + "/";
}

std::string noDisplayMessage(const fs::path& bundle, int hostVersion, const std::string& what) {
  std::string m = what + " needs a display";
  if (g_displayUnreachable) m += ", and " + env("DISPLAY") + " could not be reached";
  else m += " (DISPLAY or WAYLAND_DISPLAY)";
  // A filter without script parameters runs without its dialog only silently.
  std::string error;
  const auto keys = readScriptKeys(bundle.string(), error);
  if (keys && keys->empty()) return m + "; to run without it, " + silentHint(bundle, hostVersion);
  return m + "; to run without it, replay values with --actions FILE (filterhost about " + bundleName(bundle) +
         " --keys lists them) or " + silentHint(bundle, hostVersion);
}

std::string unknownFilter(const std::string& name, const fs::path& folder) {
  const std::vector<std::string> names = bundleNames(folder);
  if (names.empty())
    return "no filter named " + name + ", and " + folder.string() + " holds none; give the path of a .plugin folder";
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
  return "no filter named " + name + "; the filters in " + folder.string() + " are " + list;
}

// The list of scripted keys, for a person writing an actions file.
int printKeys(const fs::path& bundle, int hostVersion) {
  std::string error;
  const auto keys = readScriptKeys(bundle.string(), error);
  if (!error.empty()) return fail(error);
  const std::string name = bundleName(bundle);
  if (!keys || keys->empty()) {
    std::printf("%s %s. To run it without the dialog, %s\n", name.c_str(),
                keys ? "has no script parameters" : "lists no scripted keys",
                silentHint(bundle, hostVersion).c_str());
    return kOk;
  }
  std::printf("%s: %zu scripted keys. An actions file sets them by key:\n"
              "  {\"playInfo\": 0, \"descriptor\": [[\"%s\", %d]]}\n"
              "Values outside a range are clamped; keys left out keep their defaults.\n\n",
              name.c_str(), keys->size(), keys->front().key.c_str(), keys->front().init);
  std::printf("%-5s %-26s %-9s %-18s %s\n", "KEY", "CONTROL", "KIND", "RANGE", "DEFAULT");
  for (const quo::ScriptKey& k : *keys) {
    const std::string range = std::to_string(k.min) + ".." + std::to_string(k.max);
    std::printf("%-5s %-26s %-9s %-18s %d\n", k.key.c_str(), k.name.c_str(), k.kind.c_str(), range.c_str(), k.init);
    if (k.items.empty()) continue;
    std::string entries;
    int index = k.min;
    size_t start = 0;
    for (;;) {
      const size_t bar = k.items.find('|', start);
      const std::string item = k.items.substr(start, bar - start);
      if (item != "--") entries += (entries.empty() ? "" : ", ") + std::to_string(index) + " " + item;
      ++index;
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    std::printf("      %s\n", entries.c_str());
  }
  return kOk;
}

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

// The resolution the protocol's 16.16 record can carry.
QuoFixed resolutionFixed(double dpi) {
  constexpr double kMost = 32767.0;
  if (!std::isfinite(dpi) || dpi <= 0) return QUO_INT_TO_FIXED(72);
  if (dpi > kMost) {
    warn("the image's resolution of " + std::to_string(int64_t(std::min(dpi, 1e15))) +
         " dpi is more than the plug-in can be told; it is told " + std::to_string(int(kMost)) + " dpi");
    dpi = kMost;
  }
  return QuoFixed(std::max(1.0, dpi * QUO_FIXED_ONE));
}

}  // namespace

int main(int argc, char** argv) {
  g_qtDefault = qInstallMessageHandler(onQtMessage);
  installSignals();
  Options o;
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::fputs(kUsageText, stdout);
    return kOk;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("filterhost %s\n", QUO_VERSION);
    return kOk;
  }
  if (std::string err = parseArgs(argc, argv, o); !err.empty()) {
    std::fputs(kUsageText, stderr);
    return fail(err, kUsage);
  }

  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path exe = ec ? fs::path(argv[0]) : self;
  const fs::path bundlePath = resolveBundle(o.bundle, exe);
  // A name that is none of the build's filters is a wrong argument: say which ones there are.
  if (o.bundle.find('/') == std::string::npos && !fs::is_directory(bundlePath, ec))
    return fail(unknownFilter(o.bundle, pluginFolderFor(exe)), kUsage);
  Bundle bundle;
  if (!bundle.load(bundlePath)) return fail(bundle.error());
  if (o.keys) return printKeys(bundlePath, o.hostVersion);

  std::string error;
  std::vector<std::string> warnings;
  Actions actions;
  if (!o.actions.empty()) {
    std::string keysError;
    const auto keys = readScriptKeys(bundlePath.string(), keysError);
    if (!keys && !keysError.empty()) return fail(keysError);
    if (keys && keys->empty()) {
      // Nothing in the file could reach such a filter: one line instead of one per key.
      warnings.push_back(bundleName(bundlePath) + " has no script parameters and takes no actions file; " + o.actions +
                         " is ignored");
      o.actions.clear();
    } else {
      if (!readActions(o.actions, actions, error, &warnings)) return fail(error);
      if (keys) checkActions(actions, *keys, warnings);
    }
  }
  for (const std::string& w : warnings) warn(w);
  const bool display = haveDisplay();
  if (o.about && !display)
    return fail("the about window of " + bundleName(bundlePath) + " needs a display (DISPLAY or WAYLAND_DISPLAY)");
  if (!o.actions.empty() && actions.playInfo == QUO_PLAY_DISPLAY && !display)
    return fail(noDisplayMessage(bundlePath, o.hostVersion, "the actions file asks for the dialog, which"));
  prepareDisplay();

  Host host;
  if (o.about) {
    int16_t result = host.runAbout(bundle.entry());
    if (g_guard && g_guard->opened) return fail(noDisplayMessage(bundlePath, o.hostVersion, "the about window, which"));
    return result ? fail("the about window failed: " + describe(result)) : kOk;
  }

  if (!o.overwriteInput && sameFile(o.input, o.output))
    return fail("OUTPUT is the INPUT file; pass --overwrite-input to replace it", kUsage);
  // Where the results go is checked before any work is done.
  if (!checkWritableFolder(o.output, "output", error)) return fail(error);
  if (!o.record.empty() && !checkWritableFolder(o.record, "actions file", error)) return fail(error);
  HostImage image;
  ImageMetadata meta;
  if (!loadImage(o.input, image, meta, error)) return fail(error);
  const int32_t width = image.width, height = image.height;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);

  VRect rect{0, 0, height, width};
  if (o.rect) {
    const VRect& r = *o.rect;
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height)
      return fail("--rect must lie inside the " + size + " image and not be empty", kUsage);
    rect = r;
  }
  if (!o.mask.empty()) {
    HostImage mask;
    if (!loadMask(o.mask, width, height, mask, error)) return fail(error);
    // The selection's bounds, within the rectangle when one is given.
    VRect box{rect.bottom, rect.right, rect.top, rect.left};
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
      const uint8_t* row = mask.data.data() + int64_t(y) * width;
      for (int32_t x = rect.left; x < rect.right; ++x)
        if (row[x]) {
          box = {std::min(box.top, y), std::min(box.left, x), std::max(box.bottom, y + 1), std::max(box.right, x + 1)};
        }
    }
    if (box.right <= box.left)
      return fail(o.rect ? "the mask " + o.mask + " selects nothing inside --rect" : "the mask " + o.mask + " selects nothing");
    if (!o.rect) rect = box;
    host.setMask(std::move(mask));
  }

  HostOptions& ho = host.options();
  ho.hostVersion = o.hostVersion << 16;
  ho.title = o.titleGiven ? o.title : fs::path(o.input).filename().string();
  ho.exif = meta.exif;
  ho.resolution = resolutionFixed(meta.dotsPerInch);
  ho.hdpi = true;
  if (!o.actions.empty()) {
    ho.script = actions.values;
    ho.playInfo = actions.playInfo;
  }
  host.setImage(std::move(image));
  host.setFilterRect(rect);

  ProgressBar progress(o.progress);
  host.progressHook = [&](int32_t done, int32_t total) { progress.update(done, total); };
  host.abortHook = [] { return cancelRequested().load(); };

  // A run whose dialog cannot be shown leaves the plug-in's folders as they were, so that the
  // real first run still finds no settings and greets the user.
  const std::string folders = configHome() + "/Quillon/", name = bundleName(bundlePath);
  const FolderSnapshot before({folders + "PS" + std::to_string(o.hostVersion) + "/" + name, folders + name});
  RunResult run = host.run(bundle.entry());
  progress.finish();
  if (g_guard && g_guard->opened) {
    before.restore();
    return fail(noDisplayMessage(bundlePath, o.hostVersion, "the filter opened its dialog, which"));
  }
  if (run.result == QUO_USER_CANCELED_ERR || (cancelRequested() && !run.committed))
    return fail("cancelled; nothing written", kCancelled);
  if (!run.committed) return fail("the filter failed: " + describe(run.result) + "; nothing written");

  // A replayed run is not recorded again by the plug-in: its values are the replayed ones.
  const std::optional<Descriptor> recorded = host.recorded() ? host.recorded() : ho.script;
  if (!o.record.empty() && !recorded) return fail("the filter recorded no script values; nothing written");
  // The record first: when it cannot be written, no output appears either.
  if (!o.record.empty() && !writeActions(o.record, Actions{*recorded, QUO_PLAY_DONT_DISPLAY}, error))
    return error == "cancelled" ? fail("cancelled; nothing written", kCancelled) : fail(error);
  std::string warning;
  const bool saved = saveImageAtomically(host.output(), o.output, meta, error, warning);
  warn(warning);
  if (!saved) return error == "cancelled" ? fail("cancelled; nothing written", kCancelled) : fail(error);
  return kOk;
}
