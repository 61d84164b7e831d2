// The font families a font list offers: each family once, by the name the text shapes match,
// as every Linux program lists them.
#pragma once

#include <QString>
#include <QStringList>

namespace vistrel::qt {

// A family Qt names with its foundry ("C059 [urw]") without it.
QString PlainFamilyName(const QString& family);
// The installed families, each once, sorted without regard to case.
QStringList FontFamilies();

}  // namespace vistrel::qt
