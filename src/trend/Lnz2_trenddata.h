#pragma once
// The history of one controller's currents for the trend window: time-ordered samples of the
// two read-backs and demands, with the places where the record breaks off (link down, program not
// running), and the reduction of a time span to what a chart of a given width can show.

#include <QString>

#include <cstdint>
#include <vector>

#include "trend/Lnz2_outputlog.h"

enum TLnz2TrendSeries { tsCurrent1 = 0, tsDemand1, tsCurrent2, tsDemand2, tsCount };

struct TLnz2TrendPoint {
  int64_t TimeMs;
  double Value;
};

class TLnz2TrendData {
 public:
  // Two lines further apart than this belong to different stretches (the log writes at least one
  // line a minute while connected).
  static constexpr int64_t MaxLineGapMs = 90000;

  // Adds a sample at the end (samples not newer than the last are ignored). A disconnected sample
  // ends the present stretch.
  void Append(const TLnz2OutputSample& S);
  // Reads an output log file and adds its samples; lines that cannot be read are skipped.
  // False (with Error) when the file exists but cannot be read.
  bool LoadFile(const QString& Path, QString* Error = nullptr);
  void Clear();

  size_t Size() const { return time_.size(); }
  int64_t TimeAt(size_t i) const { return time_[i]; }
  double ValueAt(int Series, size_t i) const { return value_[Series][i]; }
  // True when the record breaks off between sample i - 1 and sample i.
  bool GapBefore(size_t i) const { return gapBefore_[i] != 0; }
  // Index of the first sample at or after TimeMs.
  size_t LowerBound(int64_t TimeMs) const;
  size_t MemoryBytes() const;

  // The samples of one series between T0 and T1 (plus one on each side, so lines reach the
  // edges), reduced to at most the minimum and maximum of each of Columns time columns, in time
  // order. Each inner vector is one unbroken stretch.
  std::vector<std::vector<TLnz2TrendPoint>> Reduce(int Series, int64_t T0, int64_t T1, int Columns) const;

 private:
  std::vector<int64_t> time_;
  std::vector<double> value_[tsCount];
  std::vector<uint8_t> gapBefore_;
  bool breakPending_ = true;
};
