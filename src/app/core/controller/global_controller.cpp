#include "global_controller.h"

#include "core/stores/storage_utils.h"

bool GlobalController::checkUserLogin()
{
    const auto user = StorageUtils::getUser();
    return user && user->uid > 0;
}
