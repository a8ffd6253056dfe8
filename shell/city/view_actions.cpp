/*
 * Passes a help topic to the context's help service together with the path of the city file.
 */
#include "shell/city/view_actions.h"

#include "shell/city/base_view_thread_context.h"
#include "shell/city/help_service.h"

namespace NorvShell {

void BaseViewActions::ShowChmTopic(std::uint32_t file, const std::u16string& topic) {
    context_.GetHelpService()->ShowChmTopic(context_.GetBaseFile()->path(), file, topic);
}

}  // namespace NorvShell
