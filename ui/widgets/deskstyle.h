#pragma once

class QStyle;

namespace nomivar::ui {

// The look of every window: Fusion, with the buttons of dialogs and message
// boxes in the order clerks know from their other office programs,
// "Aceptar" before "Cancelar" and "Sí" before "No" (Linux themes put the
// affirmative button last). Built over Fusion, or over `base` when given
// (the style takes it). The caller owns the style; QApplication::setStyle
// takes it.
QStyle *deskStyle(QStyle *base = nullptr);

} // namespace nomivar::ui
