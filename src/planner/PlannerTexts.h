#pragma once

#include <QString>

// Every text of the planner that the user may see, in one place, so that one thing is always
// said one way (the account's and the client's errors share theirs).
namespace stillwick::plannertexts {

inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Errors of the account and of the client.
inline constexpr char serverReplied[] = "Verdale replied with %1.";
inline constexpr char notConfigured[] = "Verdale isn't configured in this build.";
inline constexpr char signedOut[] = "Sign in to Verdale first.";
inline constexpr char offline[] = "No connection to Verdale.";
inline constexpr char rateLimited[] = "Verdale asked us to slow down.";
inline constexpr char badResponse[] = "Verdale sent something unexpected.";

// Password sign-in.
inline constexpr char signInFailed[] = "Sign-in failed";
inline constexpr char signInFailedPrefix[] = "Sign-in failed: ";
inline constexpr char noMatch[] = "That email and password don't match a Verdale account.";
inline constexpr char disabled[] = "That Verdale account is disabled.";
inline constexpr char tooManyAttempts[] = "Too many attempts. Try again in a few minutes.";
inline constexpr char missingCredentials[] = "Enter both your email and password.";

// Browser sign-in and its loopback callback.
inline constexpr char stateMismatch[] = "That sign-in didn't match this request.";
inline constexpr char notAccepted[] = "Verdale didn't accept that sign-in.";
inline constexpr char cannotListen[] = "Couldn't open a local port to finish signing in.";
inline constexpr char cancelled[] = "Sign-in was cancelled.";
inline constexpr char timedOut[] = "The browser didn't come back in time.";

// The keyring.
inline constexpr char noKeyring[] = "No keyring is available (no Secret Service), so your Verdale sign-in is "
                                    "kept only until Stillwick quits.";
inline constexpr char noDefaultKeyring[] =
    "Your keyring service has no default keyring (none was ever created), so your Verdale sign-in is "
    "kept only until Stillwick quits. To keep it, create a keyring named \u201clogin\u201d in your "
    "desktop's Passwords and Keys app and make it the default.";
inline constexpr char keyringFailed[] = "The keyring refused to keep your Verdale sign-in: %1";

// Sync.
inline constexpr char syncFailed[] = "Something went wrong while syncing with Verdale.";

} // namespace stillwick::plannertexts
