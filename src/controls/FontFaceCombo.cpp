#include "controls/FontFaceCombo.h"

#include <QFontDatabase>

void FontFaceCombo::fillFaces() {
    for (const QString& entry : QFontDatabase::families()) {
        // Qt names a family that several foundries ship "Name [foundry]"; the face is "Name".
        QString face = entry;
        const qsizetype bracket = face.indexOf(" [");
        if (bracket > 0 && face.endsWith(']')) {
            face.truncate(bracket);
        }
        if (face.startsWith('@') || !QFontDatabase::isSmoothlyScalable(entry) ||
            (m_fixedPitchOnly && !QFontDatabase::isFixedPitch(entry))) {
            continue;
        }
        if (findText(face, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
            addItem(face);
        }
    }
}
