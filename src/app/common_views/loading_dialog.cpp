/*
 * Switches the overlay's loading layer on or off; calls are not counted here.
 */
#include "loading_dialog.h"

#include "core/utils/overlay_services.h"

void LoadingDialog::show() { DialogService::instance().setLoading(true); }

void LoadingDialog::dismiss() { DialogService::instance().setLoading(false); }
