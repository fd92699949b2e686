import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../shared/hooks";
import { commands } from "../../../shared/ipc/commands";
import { Button } from "../../../shared/ui/Button";
import { ConfirmButton } from "../../../shared/ui/ConfirmButton";
import { SettingRow, SettingsGroup } from "../../../shared/ui/SettingRow";
import { toast } from "../../../shared/ui/toasts";
import { accountHolder, useAccountStatus } from "../../shell/account";
import { SignIn } from "./SignIn";

/** Whether this Mac is signed in, the account's e-mail, and signing in, up and out. */
export function AccountPage() {
  const { t } = useTranslation();
  const status = useAccountStatus();

  useEffect(() => {
    void accountHolder.refresh();
  }, []);

  const startOver = useAction(() => commands.registerAgain(), {
    onSuccess: (fresh) => accountHolder.setStatus(fresh),
    onError: (error) => console.error("Failed to start again on this Mac:", error),
  });

  // Signed out locally whatever the service said: the token is gone either way.
  const logout = useAction(() => commands.logoutDevice(), {
    onSuccess: () => accountHolder.setStatus({ me: null, online: true }),
    onError: (error) => {
      toast.error(typeof error === "string" && error !== "" ? error : t("errors.actionFailed"));
      accountHolder.setStatus({ me: null, online: true });
    },
  });

  const me = status?.me ?? null;
  const online = status?.online === true;

  if (!me) {
    return (
      <section className="page account-page" data-page="account" data-layout="signed-out">
        <SettingsGroup title={t("account.title")}>
          <div className="account-box">
            <p>{online ? t("account.loggedOut") : t("account.offline")}</p>
            {online ? (
              <>
                <SignIn mode="restore" />
                <Button variant="secondary" size="sm" disabled={startOver.pending} onClick={() => void startOver.run()}>
                  {t("account.device.startOver")}
                </Button>
              </>
            ) : null}
          </div>
        </SettingsGroup>
      </section>
    );
  }

  const verified = me.email_verified === true;
  return (
    <section className="page account-page" data-page="account" data-layout="signed-in">
      <SettingsGroup title={t("account.title")}>
        {!verified ? (
          <div className="account-box">
            <SignIn mode="signup" />
          </div>
        ) : null}
        {!online ? <p className="account-stale-line">{t("account.stale")}</p> : null}
        <SettingRow title={t("account.email.title")} description={t("account.email.description")} descriptionMode="inline">
          <span className="account-email-value">{me.email ? me.email : t("account.email.none")}</span>
        </SettingRow>
      </SettingsGroup>
      <SettingsGroup title={t("account.device.title")}>
        {verified ? (
          <div className="account-box">
            <SignIn mode="restore" onSignedIn={() => void accountHolder.refresh()} />
          </div>
        ) : null}
        <div className="account-box account-logout">
          <p>{t("account.device.thisMac")}</p>
          <ConfirmButton
            label={t("account.device.logout")}
            question={t("account.device.logoutConfirm")}
            action={() => void logout.run()}
          />
        </div>
      </SettingsGroup>
    </section>
  );
}
