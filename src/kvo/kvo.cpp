/*
 * Sets the codec key before the storage setup, and awaits the adapter's start before calling the
 * hub factory; hostHub is assigned last.
 */
#include "kvo.h"

#include "adapter.h"
#include "host_hub.h"
#include "utils/kvo_utils.h"
#include "utils/secure_storage.h"

QCoro::Task<> Kvo::initialize(Adapter *adapterInstance, std::function<HostHub *()> hostHubFactory, QByteArray keyBytes)
{
    SecureStorageCodec::configure(keyBytes);
    KvoUtils::initialize();
    HostHub::initialize();
    adapter = adapterInstance;
    co_await adapterInstance->init();
    hostHub = hostHubFactory();
}
