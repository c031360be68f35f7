#include "AppHarness.h"
#include "app/Resource.h"

#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

// How a colour looks to the eye, 0 (black) to 255 (white).
double Lightness(QColor c)
{
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// The share of an icon's pixels, drawn on a window of the palette's colour,
// that stand out clearly from it: a shape the eye can pick out rather than
// a few stray pixels.
double StandingOut(const QIcon& icon, QColor background, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    int clear = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (std::abs(Lightness(image.pixelColor(x, y)) - Lightness(background)) >= 60)
                ++clear;
    return static_cast<double>(clear) / (side * side);
}

QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(53, 53, 56));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    return dark;
}

QPalette LightPalette()
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));
    light.setColor(QPalette::Button, QColor(239, 239, 239));
    light.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    return light;
}

class ToolbarIconTest : public AppHarness
{
};

// Each icon of the toolbar and the menus, as the program made it, painted
// on the window colour of a dark and of a light palette: a fifth of its
// square at least stands out clearly (an arrow or a pair of scissors drawn
// dark on dark is well below that).
TEST_F(ToolbarIconTest, EveryIconStandsOutOnADarkAndALightWindow)
{
    ASSERT_TRUE(Start());
    const QPalette original = QApplication::palette();
    struct Theme
    {
        const char* name;
        QPalette palette;
    };
    const Theme themes[] = { { "dark", DarkPalette() }, { "light", LightPalette() } };
    for (const Theme& theme : themes) {
        QApplication::setPalette(theme.palette);
        Settle();
        for (const CommandRow& row : CommandTable()) {
            if (row.icon.empty())
                continue;
            SCOPED_TRACE(std::string(theme.name) + " " + std::string(row.icon));
            const QIcon icon = Frame()->CommandAction(row.id)->icon();
            // At 1x and 2x.
            for (int side : { 16, 32 })
                EXPECT_GE(StandingOut(icon, theme.palette.color(QPalette::Window), side), 0.2) << side << " px";
        }
    }
    QApplication::setPalette(original);
}

} // namespace
