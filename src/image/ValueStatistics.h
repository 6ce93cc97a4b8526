#pragma once

#include <utility>
#include <vector>

/// Largest and smallest value and the population standard deviation about mean (divided by N);
/// all 0 for an empty list.
void calcMaxMinStdDev(const std::vector<double>& values, double mean, double& maximum, double& minimum,
                      double& deviation);

/// Volume of a volume of interest from per-slice values: slices are (factor, count) pairs, the
/// counts partitioning values in order. total sums count × factor; partTotal counts, per slice,
/// the values above threshold × factor (all of a slice when countAll is off and threshold 0);
/// mean is the mean of the values above and meanTimesPart mean × partTotal.
void calcVolumeAboveThreshold(const std::vector<double>& values,
                              const std::vector<std::pair<double, double>>& slices, bool countAll,
                              double threshold, double& total, double& partTotal, double& meanTimesPart,
                              double& mean);
