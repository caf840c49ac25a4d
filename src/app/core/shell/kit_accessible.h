#pragma once

// Accessible interfaces for kit parts that Qt 6.4's QML attached properties
// cannot describe:
// - input fields (a TextInput that declares `property string a11yName`, the
//   field's name): an editable text, and while masked a password text whose
//   text interface gives only the mask characters (Qt's own would hand out
//   the clear text); text set through the interface reaches the field;
// - dialogs (an item that declares `property string a11yDialog`, the title):
//   a dialog in the modal state, with the same children Qt would list.
// Called again once a window exists: Qt Quick's own factory comes with the
// first window, and the factory installed last is asked first.
void installKitAccessible();
