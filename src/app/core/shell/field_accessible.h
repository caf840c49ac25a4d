#pragma once

// The kit's input fields for assistive tools: an editable text named by
// the field, and while masked a password text whose text interface gives
// only the mask characters (Qt 6.4's own would hand out the clear text).
// Text set through the interface reaches the field. Applies to every
// TextInput that declares `property string a11yName` (the field's name).
// Called again once a window exists: Qt Quick's own factory comes with the
// first window, and the factory installed last is asked first.
void installFieldAccessible();
