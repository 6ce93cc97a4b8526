#pragma once

#include <string>

/// The name of a perfusion-analysis region kind: 0 "None", 1 "LA", 2 "SPV", 3 "SMV", 4 "RRV",
/// 5 "IVC", 6 "AAO", 7 "PV", 8 "SPLEEN", 9 "LIVER", 10 "MUSCLE", 11 "TUMOR", any other
/// "Default". The perfusion regions label themselves with it, and so does the label formatter.
std::string perfusionKindName(int kind);
