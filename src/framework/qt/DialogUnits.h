#pragma once

#include <QFont>
#include <QRect>
#include <QString>

// Converts dialog-template units to pixels the way the layouts were drawn:
// a horizontal unit is a quarter of the font's average character width, a
// vertical unit an eighth of its height.
class CDialogUnits
{
public:
    explicit CDialogUnits(const QFont& font);

    int X(int units) const { return Scale(units, m_baseX, 4); }
    int Y(int units) const { return Scale(units, m_baseY, 8); }
    QRect Rect(int x, int y, int cx, int cy) const { return { X(x), Y(y), X(cx), Y(cy) }; }
    QSize Size(int cx, int cy) const { return { X(cx), Y(cy) }; }

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    // Rounds to nearest like the system's MulDiv.
    static int Scale(int units, int base, int div) { return (units * base + div / 2) / div; }

    int m_baseX;
    int m_baseY;
};

// The style of a template's group box: the layouts leave half a line above
// each frame for its title, so the title sits in the frame's top line
// rather than above it.
QString TemplateGroupBoxStyle(const CDialogUnits& units);
