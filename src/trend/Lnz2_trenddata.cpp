/*
 * Keeps one controller's trend history as parallel arrays: times, four value arrays indexed by
 * series, and one gap flag per sample. All of them grow together in Append, so index i names the
 * same sample in each. LoadFile sends parsed output-log lines through Append, and live samples
 * take the same path, so the ordering and stretch rules live in one place. Reduce then walks a
 * time window and returns stretches split at the gap flags, keeping only each column's extreme
 * samples for drawing.
 */
#include "trend/Lnz2_trenddata.h"

#include <QFile>

#include <algorithm>

// Setting breakPending_ makes the first sample appended after clearing open a new stretch.
void TLnz2TrendData::Clear() {
  time_.clear();
  for (auto& v : value_) v.clear();
  gapBefore_.clear();
  breakPending_ = true;
}

// A disconnected sample stores nothing and only marks the next stored sample as a break.
void TLnz2TrendData::Append(const TLnz2OutputSample& S) {
  if (!S.Connected) {
    breakPending_ = true;
    return;
  }
  // Dropping samples that are not newer keeps time_ strictly increasing, which the binary searches
  // in LowerBound and Reduce depend on; it also stops samples from overlapping files being stored
  // twice.
  if (!time_.empty() && S.TimeMs <= time_.back()) return;
  // For example, samples at 0 and 90001 ms get a gap between them, while samples at 0 and 90000 ms
  // do not.
  const bool gap = breakPending_ || time_.empty() || S.TimeMs - time_.back() > MaxLineGapMs;
  time_.push_back(S.TimeMs);
  value_[tsCurrent1].push_back(S.Current[0]);
  value_[tsDemand1].push_back(S.Demand[0]);
  value_[tsCurrent2].push_back(S.Current[1]);
  value_[tsDemand2].push_back(S.Demand[1]);
  gapBefore_.push_back(gap ? 1 : 0);
  breakPending_ = false;
}

bool TLnz2TrendData::LoadFile(const QString& Path, QString* Error) {
  QFile f(Path);
  // A day without a log file counts as success with nothing added.
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) {
    if (Error) *Error = f.errorString();
    return false;
  }
  const QByteArray all = f.readAll();
  // The reservation only sizes storage ahead of the appends; a wrong estimate costs reallocations,
  // not correctness.
  const size_t expected = size_t(all.size() / 60);
  time_.reserve(time_.size() + expected);
  for (auto& v : value_) v.reserve(v.size() + expected);
  gapBefore_.reserve(gapBefore_.size() + expected);
  // A file starts a stretch of its own: the program may not have run in between.
  breakPending_ = true;
  const char* p = all.constData();
  const char* end = p + all.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
    const char* lineEnd = nl ? nl : end;
    TLnz2OutputSample s;
    // A last line with no newline is still offered to ParseLine. The header and any unreadable
    // line return false and are skipped.
    if (TLnz2OutputLog::ParseLine(p, lineEnd, s)) Append(s);
    p = nl ? nl + 1 : end;
  }
  return true;
}

size_t TLnz2TrendData::LowerBound(int64_t TimeMs) const {
  return size_t(std::lower_bound(time_.begin(), time_.end(), TimeMs) - time_.begin());
}

size_t TLnz2TrendData::MemoryBytes() const {
  // Counts reserved capacity rather than stored size, at one byte per gap flag.
  size_t n = time_.capacity() * sizeof(int64_t) + gapBefore_.capacity();
  for (const auto& v : value_) n += v.capacity() * sizeof(double);
  return n;
}

std::vector<std::vector<TLnz2TrendPoint>> TLnz2TrendData::Reduce(int Series, int64_t T0, int64_t T1,
                                                                 int Columns) const {
  std::vector<std::vector<TLnz2TrendPoint>> out;
  if (Series < 0 || Series >= tsCount || time_.empty() || T1 <= T0 || Columns < 1) return out;
  size_t lo = LowerBound(T0);
  // Widening by one sample on each side lets the drawn line run to the window edges.
  if (lo > 0) --lo;
  size_t hi = size_t(std::upper_bound(time_.begin(), time_.end(), T1) - time_.begin());
  if (hi < time_.size()) ++hi;
  if (lo >= hi) return out;

  const std::vector<double>& v = value_[Series];
  const double perMs = double(Columns) / double(T1 - T0);
  auto columnOf = [&](int64_t t) -> int64_t {
    // Samples outside the window get columns -1 and Columns+1, so they never merge with a column
    // inside it. With T0=0, T1=1000 and Columns=10, perMs is 0.01 and a sample at 345 ms lands in
    // column 3.
    if (t < T0) return -1;
    if (t > T1) return Columns + 1;
    return std::min<int64_t>(Columns, int64_t(double(t - T0) * perMs));
  };

  std::vector<TLnz2TrendPoint>* stretch = nullptr;
  int64_t column = 0;
  size_t minIdx = 0, maxIdx = 0;
  bool open = false;
  // Emits the column's minimum and maximum in time order, or a single point when both are the same
  // sample.
  auto flush = [&]() {
    if (!open) return;
    const size_t a = std::min(minIdx, maxIdx), b = std::max(minIdx, maxIdx);
    stretch->push_back({time_[a], v[a]});
    if (b != a) stretch->push_back({time_[b], v[b]});
    open = false;
  };
  for (size_t i = lo; i < hi; ++i) {
    // A gap flag on the first sample is ignored because that sample already opens the first
    // stretch.
    if (!stretch || (i > lo && gapBefore_[i])) {
      flush();
      out.emplace_back();
      stretch = &out.back();
    }
    const int64_t c = columnOf(time_[i]);
    if (open && c != column) flush();
    if (!open) {
      column = c;
      minIdx = maxIdx = i;
      open = true;
    } else {
      if (v[i] < v[minIdx]) minIdx = i;
      if (v[i] > v[maxIdx]) maxIdx = i;
    }
  }
  flush();
  return out;
}
