/*
 * Builds the start-up failure paragraph from the binding's state. A loaded binding means the
 * adapter did not answer, an empty library path means the library was not found, and any other
 * path means loading failed with the loader's reason. Every text ends with the --simulate remedy
 * except the one for a simulated focuser that did not answer.
 */
#include "window/form/AdapterFailureText.h"

#include "adapter/LibraryLocation.h"
#include "adapter/ZelcorBinding.h"

namespace {
const QString kSimulatorRemedy = QStringLiteral("or start Nelvaris with the simulated focuser (--simulate).");

QString didNotAnswer(const ZelcorBinding &binding)
{
    if (binding.isSimulated())
        return QStringLiteral("The simulated focuser (%1) did not answer.").arg(binding.libraryPath());
    // A loaded binding without a path falls back to a generic name for the library.
    const QString library =
        binding.libraryPath().isEmpty() ? QStringLiteral("The adapter library") : binding.libraryPath();
    return QStringLiteral("%1 was loaded, but the adapter did not answer. Check that it is plugged in and powered and "
                          "that you may use its USB device, then click Connect Interface on the Setup tab; ")
               .arg(library)
           + kSimulatorRemedy;
}
} // namespace

AdapterFailure describeAdapterFailure(const ZelcorBinding &binding, const QString &executableDir)
{
    // Checked first: a loaded library is in use, so noLibrary is false, and only here does it stay
    // false.
    if (binding.isLoaded())
        return {didNotAnswer(binding), false};
    // Not loaded and without a path: the text names the file and the folders that were searched.
    if (binding.libraryPath().isEmpty()) {
        return {QStringLiteral("%1 was not found: looked in %2. Put it into one of those folders (/usr/local/lib for a "
                               "library of your own), give its path with --adapter, ")
                        .arg(adapter::adapterLibraryFileName(), adapter::adapterSearchText(executableDir))
                    + kSimulatorRemedy,
                true};
    }
    // A path is known but loading failed: the loader's own error string is quoted.
    return {QStringLiteral("The adapter library could not be loaded: %1. Give the path of a working library with "
                           "--adapter, ")
                    .arg(binding.errorString())
                + kSimulatorRemedy,
            true};
}
