/*
 * Changes a list's page status and signals only real changes.
 */
#include "list_model.h"

void ListModelBase::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}
