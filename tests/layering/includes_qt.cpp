// Compiles only where Qt's headers are visible; the layering test expects it not to.
#include <QtCore/QString>
int probe() { return QString("x").size(); }
