#pragma once

// The modal loading layer of the dialog overlay.
class LoadingDialog {
public:
    static void show();
    static void dismiss();
};
