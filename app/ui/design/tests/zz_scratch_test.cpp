#include "ui/design/controls.h"
#include "ui/design/figures.h"
#include "ui/design/kit_icon.h"
#include "ui/design/tests/grab.h"
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>
namespace sorvel::design {
TEST(Scratch, Sheet) {
  QWidget sheet;
  auto* v = new QVBoxLayout(&sheet);
  auto* row = new QHBoxLayout;
  auto* c1 = new RoundCheckbox("Cachés del sistema", WorldPalette::cleanup); c1->setChecked(true);
  auto* c2 = new RoundCheckbox("Registros", WorldPalette::cleanup);
  auto* c3 = new RoundCheckbox("Desactivado", WorldPalette::cleanup); c3->setChecked(true); c3->setEnabled(false);
  row->addWidget(c1); row->addWidget(c2); row->addWidget(c3);
  v->addLayout(row);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(new PillButton("Limpiar", WorldPalette::cleanup));
  row2->addWidget(new PillButton("Analizar", WorldPalette::speed));
  row2->addWidget(new LinkButton("Ver detalles"));
  v->addLayout(row2);
  v->addWidget(new BigNumber(12410000000, QString("Hasta"), "listos para limpiar", false));
  v->addWidget(new CountingBytes(340e6, KitType::headline));
  v->addWidget(new WorldProgressBar(0.45, WorldPalette::tuneup));
  v->addWidget(new NoticeLine("Chrome está abierto", Ink::warning));
  auto* icons = new QHBoxLayout;
  for (const QString& s : glyphSymbols()) { auto* k = new KitIconView(KitIcon::feature(s), 17, QFont::Normal); icons->addWidget(k); }
  v->addLayout(icons);
  auto* sf = new SurfaceFrame(16); sf->setMinimumSize(200, 60); sf->setSelected(true);
  v->addWidget(sf);
  sheet.resize(1000, 520);
  testing::grabAt(sheet).save("/tmp/sheet.png");
}
}
