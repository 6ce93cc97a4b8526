#pragma once

#include <QFont>

/// Dialog units of a font as Windows counts them: a horizontal unit is a quarter of the
/// average width of the Latin letters "A" to "Z" and "a" to "z", a vertical one an eighth of
/// the line height. The font's own average character width will not do: a font that holds
/// Japanese counts its ideographs in it and comes out nearly twice as wide.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    /// Pixels of a horizontal and a vertical distance in dialog units, rounded.
    int x(int units) const;
    int y(int units) const;

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};
