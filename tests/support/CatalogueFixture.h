#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::test {

// A small catalogue that holds the cases the pages must handle:
//  makes Lada (1), Kia (2), Empty (3); Lada models Granta (11, volumes 1.6 (111) and 1.8 (112))
//  and Niva (12, single volume 1.7 (121)); Kia model Rio (21, volume 1.4 (211)).
//  configurations: 1001 (111, 87 hp, 64 kW, 2011-03..2018-06), 1002 (111, power 0, no end),
//  1003 (112), 1004 (121, no products), 1005 (211).
//  products: 501 VX-100 (all pictures), 502 VX-200 (only image3), 503 VX%300, 504 VX_400,
//  505 VX-500 (no applicability), 506 VXB-600 (long contents; two groups, same name).
//  groups: 10 "Колодки", 20 "Фильтры", 30 "Фильтры" (same name, other id).
//  cross codes: "0 986-494.195" BOSCH -> 501, "0986494195" TRW -> 502, "gdb:1330" TRW -> 501,
//  "GDB,1330" ATE -> 501.
void makeFixtureCatalogue(const QString& path, const QByteArray& password = {});

// A small JPEG picture of the given colour.
QByteArray jpeg(int width, int height, unsigned rgb);

}  // namespace vexo::test
