// The benchmarks' big map file: 10 areas, 200 groups of 10 nodes of every kind, links,
// labels; every address on 127.0.0.0/8. The file's bytes (CP1251, CRLF).
#pragma once

#include <string>

#include "text/cp1251.h"

namespace bench {

inline std::string MakeMapFile() {
  std::string s = "[AreaNodes]\r\n";
  for (int a = 1; a <= 10; ++a) s += "Name[" + std::to_string(a) + "]=Область " + std::to_string(a) + "\r\nSurvey[" + std::to_string(a) + "]=0\r\n";
  s += "[GroupNodes]\r\nSelected=0\r\n";
  // Twenty groups to an area, stacked in columns of eight: group 9 starts the second column at Top
  // 16, Left 50, and group 21 opens area 2. Parent holds the area's name, so it must be spelled as
  // in [AreaNodes].
  for (int g = 1; g <= 200; ++g) {
    const std::string n = std::to_string(g);
    s += "Name[" + n + "]=Группа " + n + "\r\nTop[" + n + "]=" + std::to_string(16 + ((g - 1) % 20 % 8) * 34) +
         "\r\nLeft[" + n + "]=" + std::to_string(16 + ((g - 1) % 20 / 8) * 34) + "\r\nParent[" + n + "]=Область " +
         std::to_string((g - 1) / 20 + 1) + "\r\nBG[" + n + "]=\r\nSurvey[" + n + "]=0\r\n";
  }
  s += "[DevNodes]\r\n";
  const int kinds[] = {1, 0, 2, 3, 4, 5, 6};
  for (int i = 1; i <= 2000; ++i) {
    const std::string n = std::to_string(i);
    const int kind = kinds[i % 7];
    std::string ip = "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
    if (kind == 0 || kind >= 4) ip += "/" + std::to_string(i % 16) + "-A";
    if (kind == 3) ip += "/" + std::to_string(i % 16 + 1) + "-B[5]";
    // The place within the group, two rows of five: node 7 has k = 6, hence Top 130 and Left 150.
    const int k = (i - 1) % 10;
    s += "IP[" + n + "]=" + ip + "\r\nName[" + n + "]=Узел " + n + "\r\nLogin[" + n + "]=admin\r\nPass[" + n +
         "]=pw\r\nType[" + n + "]=" + std::to_string(kind) + "\r\nAnchor[" + n + "]=0\r\nTop[" + n + "]=" +
         std::to_string(40 + (k / 5) * 90) + "\r\nLeft[" + n + "]=" + std::to_string(40 + (k % 5) * 110) +
         "\r\nStatLabelTop[" + n + "]=40\r\nStatLabelLeft[" + n + "]=71\r\nParent[" + n + "]=Группа " +
         std::to_string((i - 1) / 10 + 1) + "\r\nSurvey[" + n + "]=0\r\nICOPATH[" + n + "]=\r\nICOTRANS[" + n +
         "]=1\r\nMaskALR[" + n + "]=\r\n";
  }
  s += "[Labels]\r\n";
  for (int i = 1; i <= 200; ++i) {
    const std::string n = std::to_string(i);
    s += "DevID[" + n + "]=" + std::to_string(i * 10) + "\r\nSlotID[" + n + "]=1\r\nParamID[" + n + "]=1\r\nTop[" + n +
         "]=10\r\nLeft[" + n + "]=10\r\nBorderValue[" + n + "]=\r\n";
  }
  s += "[TPDat]\r\n[GroupConnect]\r\nConnection[1,2]=1\r\n[DevConnect]\r\n";
  // Links 1-2, 3-4 and so on up to 1999-2000; each group begins at an odd node, so a link stays
  // within its group.
  for (int i = 1; i < 2000; i += 2) s += "Connection[" + std::to_string(i) + "," + std::to_string(i + 1) + "]=1\r\n";
  return plat::utf8_to_cp1251(s);
}

}  // namespace bench
