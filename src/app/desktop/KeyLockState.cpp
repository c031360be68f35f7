#include "app/desktop/KeyLockState.h"

#include <QtGui/qguiapplication.h>
#include <QtGui/qguiapplication_platform.h>

// Xlib defines macros (None, Bool, Status, ...) that clash with Qt's headers;
// it comes last.
#if QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#endif

namespace {

#if QT_CONFIG(xcb)

// The usual order of the keyboard LEDs, for a keymap that leaves an
// indicator unnamed.
constexpr unsigned kCapsBit = 1u << 0;
constexpr unsigned kNumBit = 1u << 1;
constexpr unsigned kScrollBit = 1u << 2;

KeyLockStates ReadFromX11(Display* display)
{
    char capsName[] = "Caps Lock";
    char numName[] = "Num Lock";
    char scrollName[] = "Scroll Lock";
    char* names[] = { capsName, numName, scrollName };
    Atom atoms[3] = {};
    // Only names the server already knows can label an indicator, so none are
    // created here.
    XInternAtoms(display, names, 3, True, atoms);

    unsigned fallbackBits = 0;
    bool fallbackRead = false;
    auto state = [&](Atom name, unsigned fallbackBit) {
        int index = 0;
        Bool on = False;
        Bool real = False;
        if (name != None && XkbGetNamedIndicator(display, name, &index, &on, nullptr, &real))
            return on != False;
        if (!fallbackRead) {
            fallbackRead = true;
            if (XkbGetIndicatorState(display, XkbUseCoreKbd, &fallbackBits) != Success)
                fallbackBits = 0;
        }
        return (fallbackBits & fallbackBit) != 0;
    };

    KeyLockStates states;
    states.known = true;
    states.caps = state(atoms[0], kCapsBit);
    states.num = state(atoms[1], kNumBit);
    states.scroll = state(atoms[2], kScrollBit);
    return states;
}

#endif

} // namespace

KeyLockStates ReadKeyLockStates()
{
#if QT_CONFIG(xcb)
    // The application may be a plain QCoreApplication (or none at all).
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return {};
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return {};
    return ReadFromX11(x11->display());
#else
    return {};
#endif
}
