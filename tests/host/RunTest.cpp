// The selector sequence, commit only on success, and the faults the host injects.
#include "FakePlugin.h"

#include <gtest/gtest.h>

#include <ostream>

#include <thread>

namespace quo::host::test {
namespace {

// Drives a Host with a plug-in made of lambdas and checks what the host did: the selectors it
// called, whether it committed the image, and how it injected faults. Each test sets the image and
// faults first, then FakePlugin::onSelector, then calls run and reads the host's log and output.
// That hook is static and keeps its last lambda, which often captures locals of a finished test,
// so a new test must set it before running. selectorsCalled reduces the log to numbers: 1
// parameters, 2 prepare, 3 start, 4 continue, 5 finish.
std::vector<int32_t> selectorsCalled(const Host& host) {
  std::vector<int32_t> v;
  for (const HostCall& c : host.callsNamed("selector")) v.push_back(c.arg);
  return v;
}

// Inverts the whole image in one piece at Start.
int16_t invertAll(FilterRecord& r) {
  // Plane bounds are inclusive, so three planes end at 2.
  r.inHiPlane = r.outHiPlane = int16_t(r.planes - 1);
  const VRect all{0, 0, r.imageSize.v, r.imageSize.h};
  if (int16_t e = request(r, all, all)) return e;
  auto* b = static_cast<uint8_t*>(r.outData);
  // Works byte by byte over whole rows, so it suits 8-bit images only.
  for (int64_t i = 0; i < int64_t(r.outRowBytes) * r.imageSize.v; ++i) b[i] = uint8_t(255 - b[i]);
  // Rectangles left non-empty after Start would make the host go on to Continue.
  emptyRects(r);
  return 0;
}

TEST(Run, CallsTheSelectorsInOrderAndContinueWhileRectanglesRemain) {
  Host host;
  host.setImage(gradient(8, 8, 1, 8));
  int continues = 0;
  FakePlugin::onSelector = [&](int16_t s, FilterRecord& r) -> int16_t {
    if (s == QUO_SELECTOR_START) r.inRect = Rect{0, 0, 4, 4};  // asks for more
    // Emptied at the second Continue, which is why 4 appears exactly twice in the expected
    // sequence.
    if (s == QUO_SELECTOR_CONTINUE && ++continues == 2) emptyRects(r);
    return 0;
  };
  RunResult run = host.run(FakePlugin::Main);
  EXPECT_TRUE(run.committed);
  EXPECT_EQ(selectorsCalled(host), (std::vector<int32_t>{1, 2, 3, 4, 4, 5}));
  EXPECT_EQ(host.dataWord(), 0);
}

TEST(Run, StopsAPlugInThatNeverEmptiesItsRectangles) {
  Host host;
  host.setImage(gradient(8, 8, 1, 8));
  host.options().maxContinueCalls = 5;
  FakePlugin::onSelector = [](int16_t s, FilterRecord& r) -> int16_t {
    if (s == QUO_SELECTOR_START) {
      invertAll(r);
      // Has to come after invertAll, which empties the rectangles itself.
      r.outRect = Rect{0, 0, 1, 1};
    }
    return 0;
  };
  RunResult run = host.run(FakePlugin::Main);
  EXPECT_FALSE(run.committed);
  EXPECT_EQ(run.selector, QUO_SELECTOR_CONTINUE);
  // Parameters, prepare and start, five Continue calls up to the limit, and a Finish so the
  // plug-in can still free its object: 9 in all.
  EXPECT_EQ(selectorsCalled(host).size(), 3u + 5u + 1u);  // ... and Finish
  // The inversion at Start had already changed the served pixels, so equality shows that they were
  // dropped.
  EXPECT_EQ(host.output().data, host.image().data);
}

// A failure to stage and the selectors expected after it. The success row uses selector 0, which a
// run does not call, and code 0.
struct FailCase {
  const char* name;
  int16_t failingSelector, code;
  bool objectSurvives;                 // the plug-in still holds an object after failing
  std::vector<int32_t> selectors;
};
std::ostream& operator<<(std::ostream& o, const FailCase& c) { return o << c.name; }

class CommitOnlyOnSuccess : public ::testing::TestWithParam<FailCase> {};

TEST_P(CommitOnlyOnSuccess, KeepsTheImageWhenAnySelectorFails) {
  const FailCase c = GetParam();
  Host host;
  host.setImage(gradient(8, 8, 3, 8));
  FakePlugin::onSelector = [&](int16_t s, FilterRecord& r) -> int16_t {
    // Runs even when Start is the failing selector, so there is changed data that must not be
    // committed.
    if (s == QUO_SELECTOR_START) invertAll(r);
    return s == c.failingSelector ? c.code : int16_t(0);
  };
  // The wrapper captures nothing, so it converts to the plain function pointer that the host
  // takes.
  PluginMainProc main = c.objectSurvives ? FakePlugin::Main
                                         : [](int16_t s, void* rec, intptr_t* data, int16_t* result) {
                                             FakePlugin::Main(s, rec, data, result);
                                             // A zero data word tells the host that there is no
                                             // object, so no Finish follows; compare noObject,
                                             // {1}, with prepareFails, {1, 2, 5}.
                                             if (*result) *data = 0;  // failed to create its object
                                           };
  RunResult run = host.run(main);
  EXPECT_EQ(run.committed, c.code == 0);
  EXPECT_EQ(run.result, c.code);
  if (c.code) {
    EXPECT_EQ(run.selector, c.failingSelector);
  }
  EXPECT_EQ(selectorsCalled(host), c.selectors);
  // On success the images must differ, as no byte equals 255 minus itself.
  if (c.code) EXPECT_EQ(host.output().data, host.image().data);
  else EXPECT_NE(host.output().data, host.image().data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitOnlyOnSuccess,
    ::testing::Values(
        FailCase{"success", 0, 0, true, {1, 2, 3, 5}},
        FailCase{"noObject", QUO_SELECTOR_PARAMETERS, QUO_MEM_FULL_ERR, false, {1}},
        FailCase{"startFailsFinishStillFrees", QUO_SELECTOR_START, QUO_MEM_FULL_ERR, true, {1, 2, 3, 5}},
        FailCase{"cancelReportedAtFinish", QUO_SELECTOR_FINISH, QUO_USER_CANCELED_ERR, true, {1, 2, 3, 5}},
        FailCase{"prepareFails", QUO_SELECTOR_PREPARE, QUO_PARAM_ERR, true, {1, 2, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, RefuseTheChosenBufferAllocations) {
  Host host;
  host.setImage(gradient(8, 8, 1, 8));
  // Allocations count from 0, so calls 1 and 2 are refused while 0 and 3 succeed.
  host.faults().refuseBuffersFrom = 1;
  host.faults().refuseBuffersCount = 2;
  std::vector<int16_t> results;
  atStart([&](FilterRecord& r) {
    std::vector<PSBuffer*> held;
    for (int i = 0; i < 4; ++i) {
      PSBuffer* b = nullptr;
      results.push_back(r.bufferProcs->allocateProc(1000, &b));
      if (b) {
        EXPECT_NE(r.bufferProcs->lockProc(b, 0), nullptr);
        r.bufferProcs->unlockProc(b);
        held.push_back(b);
      } else {
        EXPECT_EQ(results.back(), QUO_MEM_FULL_ERR);
      }
    }
    // Freed by the plug-in before Start returns, as the live count must be zero after the run.
    for (PSBuffer* b : held) r.bufferProcs->freeProc(b);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
  EXPECT_EQ(results, (std::vector<int16_t>{0, QUO_MEM_FULL_ERR, QUO_MEM_FULL_ERR, 0}));
  EXPECT_EQ(host.liveBuffers(), 0);
}

TEST(Faults, FailTheChosenAdvanceStateCallWithItsCode) {
  for (int16_t code : {int16_t(QUO_MEM_FULL_ERR), int16_t(-1)}) {
    Host host;
    host.setImage(gradient(8, 8, 1, 8));
    // Counted from 0: the second of the three calls fails, and the third works again.
    host.faults().advanceStateErrorAt = 1;
    host.faults().advanceStateError = code;
    std::vector<int16_t> results;
    std::vector<bool> served;
    atStart([&](FilterRecord& r) {
      for (int i = 0; i < 3; ++i) {
        results.push_back(request(r, {0, 0, 4, 4}, {0, 0, 4, 4}));
        // Both pointers must be null after the failed call; those of the first call may not
        // linger.
        served.push_back(r.inData && r.outData);
      }
      emptyRects(r);
      return int16_t(0);
    });
    host.run(FakePlugin::Main);
    EXPECT_EQ(results, (std::vector<int16_t>{0, code, 0}));
    EXPECT_EQ(served, (std::vector<bool>{true, false, true}));
  }
}

// A row loop in the usual style: ask for an abort, work on the row, report it done.
int rowLoop(FilterRecord& r, int rows) {
  for (int y = 0; y < rows; ++y) {
    // Asked before the row is worked on, so the returned index equals the number of rows finished.
    if (r.abortProc()) return y;
    r.progressProc(y + 1, rows);
  }
  return rows;
}

TEST(Faults, AbortAtTheChosenRow) {
  Host host;
  host.setImage(gradient(8, 300, 1, 8));
  host.faults().abortAtRow = 50;
  int abortedAt = -1;
  atStart([&](FilterRecord& r) {
    abortedAt = rowLoop(r, 300);
    return int16_t(QUO_USER_CANCELED_ERR);
  });
  host.run(FakePlugin::Main);
  EXPECT_EQ(abortedAt, 50);
  // The host learns the row from the progress reports: after (50, 300) the next abort query, at y
  // = 50, says yes.
  EXPECT_EQ(host.progress().back(), std::make_pair(50, 300));
}

TEST(Faults, AbortOnceABandAtTheChosenRowIsRequested) {
  Host host;
  host.setImage(gradient(8, 300, 1, 8));
  // The rectangle is top, left, bottom, right. Rows count from its top, so image row 120 is row
  // 100.
  host.setFilterRect({20, 0, 300, 8});
  host.faults().abortAtRow = 100;
  std::vector<bool> answers;
  atStart([&](FilterRecord& r) {
    for (int top : {20, 120}) {  // rows 0 and 100 of the filter rectangle
      // No progress is reported here, so the requested band is all that tells the host which row
      // has been reached.
      request(r, {top, 0, top + 100, 8}, {top, 0, top + 100, 8});
      answers.push_back(r.abortProc());
    }
    emptyRects(r);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST(Faults, UserAbortComesFromTheHook) {
  Host host;
  host.setImage(gradient(8, 8, 1, 8));
  int calls = 0;
  // Says no three times and yes at the fourth query, which rowLoop makes at y = 3. An extra query
  // by the host would shift the result.
  host.abortHook = [&] { return ++calls > 3; };
  int abortedAt = -1;
  atStart([&](FilterRecord& r) {
    abortedAt = rowLoop(r, 8);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
  EXPECT_EQ(abortedAt, 3);
}

// Callbacks belong to the calling thread; a worker that calls the host is refused.
TEST(Run, RefusesCallbacksFromOtherThreads) {
  Host host;
  host.setImage(gradient(8, 8, 1, 8));
  int16_t fromWorker = 0;
  atStart([&](FilterRecord& r) {
    // A valid request, so the refusal can only be due to the thread.
    r.inRect = Rect{0, 0, 4, 4};
    std::thread worker([&] {
      fromWorker = r.advanceState();
      r.progressProc(1, 2);
    });
    // Joining makes the worker's write to fromWorker visible here without an atomic.
    worker.join();
    emptyRects(r);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
  EXPECT_EQ(fromWorker, QUO_PARAM_ERR);
  // Counts advanceState and progressProc; neither may reach the ordinary logs checked next.
  EXPECT_EQ(host.offThreadCalls(), 2);
  EXPECT_TRUE(host.progress().empty());
  EXPECT_TRUE(host.callsNamed("advanceState").empty());
}

TEST(Run, RecordsEveryRequestWithItsRectangles) {
  Host host;
  host.setImage(gradient(10, 250, 1, 8));
  atStart([](FilterRecord& r) {
    r.inputPadding = 0;
    for (int top = 0; top < 250; top += 100) {
      // Clips the last band: 200 + 100 would pass the image's end at 250.
      const int bottom = std::min(top + 100, 250);
      request(r, {top, 0, bottom, 10}, {top, 0, bottom, 10});
    }
    emptyRects(r);
    return int16_t(0);
  });
  host.run(FakePlugin::Main);
  std::vector<std::pair<int32_t, int32_t>> bands;
  for (const HostCall& c : host.callsNamed("advanceState")) {
    bands.emplace_back(c.inRect.top, c.inRect.bottom);
    EXPECT_EQ(c.inputRate, QUO_FIXED_ONE);
    EXPECT_EQ(c.outRect.bottom, c.inRect.bottom);
  }
  EXPECT_EQ(bands, (std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {100, 200}, {200, 250}}));
}

}  // namespace
}  // namespace quo::host::test
