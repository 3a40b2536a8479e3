#pragma once

#include "engine/IGracefulUpdatableProcessor.h"
#include "engine/MainProcessor.h"

namespace brisquel
{

/** The rendering engine as the plug-in processor holds it: a graceful-update processor
    whose content is the main processor of the chosen layout.
*/
class IGracefulUpdatableMainProcessor : public IGracefulUpdatableProcessor
{
public:
    ~IGracefulUpdatableMainProcessor() override = default;

    /** The current main processor; null before the first build. Message thread. */
    virtual const IMainProcessor* getMainProcessor() const = 0;
    virtual IMainProcessor* getMainProcessor() = 0;
};

} // namespace brisquel
