/*
 * Measures a font once for the two base sizes behind unit conversion, and builds a group box style
 * from converted units.
 */
#include "framework/qt/DialogUnits.h"

#include <QFontMetrics>

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average over the 52 letters, rounded, as the layouts assume.
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 leaves twice the average, so halving can round: 390 gives 15, then 8.
    m_baseX = (width / 26 + 1) / 2;
    m_baseY = metrics.height();
    if (m_baseX < 1)
        m_baseX = 1;
    if (m_baseY < 1)
        m_baseY = 1;
}

QString TemplateGroupBoxStyle(const CDialogUnits& units)
{
    return QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: %1px; }"
                          "QGroupBox::title { subcontrol-origin: margin; left: %2px; padding: 0 %3px; }")
        .arg(units.Y(4))
        .arg(units.X(4))
        .arg(units.X(1));
}
