// The buddy garden: the user's buddy and its growth, the journal, the look friends see, and
// the friend side. Every figure comes from the web service; friends' names and the
// service's texts are shown as text only.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../../../../shared/ipc/commands";
import type { MascotStyle } from "../../../../../shared/ipc/types";
import { dateLocale } from "../../../../../shared/i18n";
import { DEFAULT_LOOK, displayName, sanitizeLook } from "../../../../../shared/mascot/look";
import { MascotSprite } from "../../../../../shared/mascot/MascotSprite";
import { sanitizeName } from "../../../../../shared/mascot/name";
import { Button } from "../../../../../shared/ui/Button";
import { Icon } from "../../../../../shared/ui/Icon";
import {
  cleanCode,
  CODE_LENGTH,
  dateText,
  discoveryTitle,
  petLook,
  portraitScale,
  rememberedGardenOff,
  rememberGardenOff,
  usageText,
  gardenError,
  type Moment,
  type PetPublic,
  type PetSnapshot,
} from "./garden";
import { useAccountStatus } from "../../../../shell/account";
import { useGarden, useOwnerKey } from "./useGarden";

const NAME_LIMIT = 64;

/** The capsule's mascot as the service knows it. */
function serviceBuddy(mascot: string): string {
  return mascot === "classic" ? "mic" : mascot;
}

/** Whether the service turned the garden off; asked at most every ten minutes for the whole page. */
function useGardenOff(owner: string | null): boolean {
  const [off, setOff] = useState(() => rememberedGardenOff(Date.now()) ?? false);
  useEffect(() => {
    if (owner === null) return;
    const remembered = rememberedGardenOff(Date.now());
    if (remembered !== undefined) {
      setOff(remembered);
      return;
    }
    let alive = true;
    commands.getPetCompanion().then(
      (answer) => {
        const isOff = answer.status === "error" && gardenError(answer.error) === "pet_disabled";
        rememberGardenOff(Date.now(), isOff);
        if (alive) setOff(isOff);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [owner]);
  return off;
}

export interface GardenEntryProps {
  mascot: string;
  look: MascotStyle;
}

/** The garden button and, once opened, the dialog. */
export function GardenEntry({ mascot, look }: GardenEntryProps) {
  const { t } = useTranslation();
  const owner = useOwnerKey();
  const off = useGardenOff(owner);
  const [open, setOpen] = useState(false);
  return (
    <>
      {off && !open ? null : (
        <Button variant="secondary" size="md" className="garden-open" onClick={() => setOpen(true)}>
          <Icon name="smile" size={14} /> {t("pet.open")}
        </Button>
      )}
      {open ? <GardenDialog mascot={mascot} look={look} onClosed={() => setOpen(false)} /> : null}
    </>
  );
}

function Portrait({ pet, small = false, moment = null }: { pet: Pick<PetPublic, "name" | "buddy" | "style" | "level">; small?: boolean; moment?: Moment | null }) {
  const { theme, look } = petLook(pet);
  return (
    <div className="garden-portrait" data-small={small} data-moment={moment?.kind}>
      <span className="garden-orbit" aria-hidden="true" />
      <span className="garden-orbit" aria-hidden="true" />
      <span className="garden-spark" aria-hidden="true" />
      <span className="garden-spark" aria-hidden="true" />
      <MascotSprite
        key={moment?.sequence ?? 0}
        theme={theme}
        look={look}
        pose={moment ? "yay" : "talk"}
        mouth="smile"
        scale={portraitScale(pet.level, small)}
      />
      <span className="garden-ground" aria-hidden="true" />
    </div>
  );
}

function GardenDialog({ mascot, look, onClosed }: GardenEntryProps & { onClosed: () => void }) {
  const { t } = useTranslation();
  const garden = useGarden(true, onClosed);
  const dialog = useRef<HTMLDialogElement>(null);

  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
  }, []);

  const { snapshot, busy, error, success } = garden;
  // Signed out only because the service cannot be reached: signing in cannot help until it can.
  const account = useAccountStatus();
  const signInOffline = error === "logged_out" && account !== null && !account.online;
  return (
    <dialog
      ref={dialog}
      className="garden-dialog"
      aria-labelledby="garden-title"
      onCancel={(event) => {
        event.preventDefault();
        garden.close();
      }}
    >
      <header className="garden-header">
        <div>
          <p className="garden-eyebrow">{t("pet.open")}</p>
          <h2 id="garden-title">{t("pet.title")}</h2>
          <p>{t("pet.subtitle")}</p>
        </div>
        <div className="garden-header-buttons">
          <button type="button" className="garden-icon" aria-label={t("pet.refresh")} disabled={busy} onClick={() => void garden.act()}>
            <Icon name="reset" size={16} />
          </button>
          <button type="button" className="garden-icon" aria-label={t("pet.close")} onClick={garden.close}>
            <Icon name="x" size={16} />
          </button>
        </div>
      </header>
      <div className="garden-live" aria-live="polite">
        {busy ? <p>{t(snapshot ? "pet.saving" : "pet.loading")}</p> : null}
        {success ? (
          <p className="garden-success">
            <Icon name="check" size={14} /> {t(success)}
          </p>
        ) : null}
        {error === "pet_network" && snapshot ? <p className="garden-callout">{t("pet.lastView")}</p> : null}
      </div>
      {error ? (
        <div className="garden-error" role="alert">
          <p>{t(`pet.errors.${signInOffline ? "pet_network" : error}`)}</p>
          <Button variant="secondary" size="sm" disabled={busy} onClick={() => void garden.act()}>
            {t("pet.retry")}
          </Button>
        </div>
      ) : null}
      {snapshot ? (
        <GardenBody
          key={snapshot.pet?.id ?? ""}
          snapshot={snapshot}
          moment={garden.moment}
          locked={busy || error === "pet_network"}
          busy={busy}
          act={garden.act}
          mascot={mascot}
          look={look}
        />
      ) : !busy && !error ? (
        <p className="garden-callout">{t("pet.empty")}</p>
      ) : null}
    </dialog>
  );
}

const CONFIRM_TEXT = { remove: "pet.confirmRemove", block: "pet.confirmBlock", report: "pet.confirmReport" } as const;
const CONFIRM_LABEL = { remove: "pet.remove", block: "pet.block", report: "pet.report" } as const;

type Confirmation = { action: "remove" | "block" | "report" | "social" | "rotate_code"; payload: Record<string, unknown>; text: string; opener: HTMLElement | null };

interface BodyProps {
  snapshot: PetSnapshot;
  moment: Moment | null;
  locked: boolean;
  busy: boolean;
  act: (action?: string, payload?: unknown) => Promise<boolean>;
  mascot: string;
  look: MascotStyle;
}

function GardenBody({ snapshot, moment, locked, busy, act, mascot, look }: BodyProps) {
  const { t, i18n } = useTranslation();
  const locale = dateLocale(i18n.language);
  const number = new Intl.NumberFormat(locale);
  const { pet, progress, social } = snapshot;
  const ownLook = sanitizeLook(look ?? DEFAULT_LOOK);
  const [name, setName] = useState(() => sanitizeName(pet?.name || ownLook.name, false));
  const [code, setCode] = useState("");
  const [visiting, setVisiting] = useState<string | null>(null);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [ageOpen, setAgeOpen] = useState(false);
  const [enabling, setEnabling] = useState(false);
  const friendsHeading = useRef<HTMLHeadingElement>(null);
  const keepButton = useRef<HTMLButtonElement>(null);
  const firstAge = useRef<HTMLButtonElement>(null);
  const disabled = locked || enabling;

  const shownName = (other: Pick<PetPublic, "name" | "buddy" | "style"> | null | undefined) => {
    if (!other) return t("pet.defaultName");
    const { look: cleaned } = petLook(other);
    return cleaned.name || t("pet.defaultName");
  };

  const effectiveName = name.trim() !== "" ? name : displayName(mascot, ownLook, t);
  const ownStyle = sanitizeLook({ ...ownLook, name: effectiveName });
  const profilePayload = { name: ownStyle.name, buddy: serviceBuddy(mascot), style: ownStyle };
  const preview = { ...pet, buddy: serviceBuddy(mascot), style: ownStyle, name: ownStyle.name };

  // A change of the friend side ends visits and confirmations that no longer apply.
  const friendIds = social.friends.map((f) => f.id).join("/");
  const incomingIds = social.incoming.map((r) => r.pet?.id ?? "").join("/");
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const friends = new Set(social.friends.map((f) => f.id));
    const requesters = new Set(social.incoming.flatMap((r) => (r.pet ? [r.pet.id] : [])));
    setVisiting((id) => (id !== null && friends.has(id) ? id : null));
    setConfirmation((open) => {
      if (open === null || !["block", "remove", "report"].includes(open.action)) return open;
      const id = open.payload.id as string;
      return friends.has(id) || requesters.has(id) ? open : null;
    });
    setStatus(null);
    // Only the lists' ids matter here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [friendIds, incomingIds]);

  useEffect(() => {
    if (confirmation !== null) {
      keepButton.current?.focus();
      keepButton.current?.scrollIntoView({ block: "nearest" });
    }
  }, [confirmation]);
  useEffect(() => {
    if (ageOpen) firstAge.current?.focus();
  }, [ageOpen]);

  const confirm = (action: Confirmation["action"], payload: Record<string, unknown>, text: string, opener: HTMLElement) =>
    setConfirmation({ action, payload, text, opener });
  const closeConfirmation = () => {
    const opener = confirmation?.opener;
    setConfirmation(null);
    requestAnimationFrame(() => {
      if (opener && opener.isConnected) opener.focus();
      else friendsHeading.current?.focus();
    });
  };
  const runConfirmed = async () => {
    if (confirmation === null) return;
    if (await act(confirmation.action, confirmation.payload)) closeConfirmation();
  };

  const enable = async (age: string) => {
    setEnabling(true);
    if (await act("profile", profilePayload)) await act("social", { enabled: true, age });
    setEnabling(false);
    setAgeOpen(false);
  };

  const copyCode = () => {
    navigator.clipboard.writeText(social.code ?? "").then(
      () => setStatus("pet.copied"),
      () => setStatus("pet.copyFailed"),
    );
  };

  const confirmButtons = (kinds: readonly ("remove" | "block" | "report")[], target: PetPublic) =>
    kinds.map((kind) => (
      <Button
        key={kind}
        variant="danger-ghost"
        size="sm"
        disabled={disabled}
        onClick={(event) => confirm(kind, { id: target.id }, t(CONFIRM_TEXT[kind], { name: shownName(target) }), event.currentTarget)}
      >
        {t(CONFIRM_LABEL[kind])}
      </Button>
    ));

  const [usageKey, usageValues] = usageText(progress.usage_ms);
  const percent = progress.level_progress_percent;
  const showPercent = Number.isInteger(percent) && percent >= 0 && percent <= 100;
  const visitedFriend = social.friends.find((f) => f.id === visiting);
  const level = (n: unknown) => t("pet.level", { n: number.format(typeof n === "number" ? n : 1) });

  let friendSide: ReactNode = null;
  if (!social.available) {
    friendSide = <p className="garden-callout">{t("pet.unavailable")}</p>;
  } else if (social.enabled && !social.verified) {
    friendSide = <p className="garden-callout">{t("pet.verify")}</p>;
  } else if (social.enabled) {
    friendSide = (
      <>
        <div className="garden-code">
          <label>
            <span>{t("pet.code")}</span>
            <input readOnly value={social.code ?? ""} onFocus={(event) => event.currentTarget.select()} />
          </label>
          <Button variant="secondary" size="sm" disabled={disabled || !social.code} onClick={copyCode}>
            {t("pet.copyCode")}
          </Button>
          <Button
            variant="secondary"
            size="sm"
            disabled={disabled}
            onClick={(event) => confirm("rotate_code", {}, t("pet.confirmRotate"), event.currentTarget)}
          >
            {t("pet.rotate")}
          </Button>
        </div>
        {status ? <p className="garden-status" aria-live="polite">{t(status)}</p> : null}
        <form
          className="garden-request"
          onSubmit={(event) => {
            event.preventDefault();
            void act("request", { code }).then((ok) => ok && setCode(""));
          }}
        >
          <label htmlFor="garden-request-code">{t("pet.requestTitle")}</label>
          <input
            id="garden-request-code"
            aria-label={t("pet.requestLabel")}
            placeholder={t("pet.requestPlaceholder")}
            maxLength={CODE_LENGTH}
            spellCheck={false}
            autoComplete="off"
            autoCorrect="off"
            autoCapitalize="off"
            value={code}
            onChange={(event) => setCode(cleanCode(event.target.value))}
          />
          <Button type="submit" variant="secondary" size="sm" className="garden-primary" disabled={disabled || code.length !== CODE_LENGTH}>
            {t("pet.request")}
          </Button>
          <p className="garden-note">{t("pet.requestNote")}</p>
        </form>
        {social.waves.length > 0 ? (
          <section className="garden-list">
            <h3>{t("pet.waves")}</h3>
            {social.waves.map((wave) => (
              <div key={wave.id} className="garden-item">
                <span>{t("pet.waveFrom", { name: shownName(wave.pet) })}</span>
                <Button variant="secondary" size="sm" disabled={disabled} onClick={() => void act("read_wave", { id: wave.id })}>
                  {t("pet.readWave")}
                </Button>
              </div>
            ))}
          </section>
        ) : null}
        {social.incoming.length > 0 ? (
          <section className="garden-list">
            <h3>{t("pet.incoming")}</h3>
            {social.incoming.map((request) => (
              <div key={request.id} className="garden-item" data-request={request.id}>
                {request.pet ? <Portrait pet={request.pet} small /> : null}
                <span className="garden-name">{shownName(request.pet)}</span>
                <span className="garden-note">{t("pet.expires", { date: dateText(request.expires_at, locale) })}</span>
                <Button variant="secondary" size="sm" disabled={disabled} onClick={() => void act("respond", { id: request.id, accept: true })}>
                  {t("pet.accept")}
                </Button>
                <Button variant="secondary" size="sm" disabled={disabled} onClick={() => void act("respond", { id: request.id, accept: false })}>
                  {t("pet.reject")}
                </Button>
                {request.pet ? confirmButtons(["block", "report"], request.pet) : null}
              </div>
            ))}
          </section>
        ) : null}
        {social.outgoing.length > 0 ? (
          <section className="garden-list">
            <h3>{t("pet.outgoing")}</h3>
            {social.outgoing.map((request) => (
              <div key={request.id} className="garden-item">
                <span>{t("pet.outgoingPending")}</span>
                <span className="garden-note">{t("pet.expires", { date: dateText(request.expires_at, locale) })}</span>
                <Button variant="secondary" size="sm" disabled={disabled} onClick={() => void act("cancel", { id: request.id })}>
                  {t("pet.cancel")}
                </Button>
              </div>
            ))}
          </section>
        ) : null}
        {visitedFriend ? (
          <section className="garden-visit">
            <Button variant="ghost" size="sm" onClick={() => setVisiting(null)}>
              {t("pet.back")}
            </Button>
            <Portrait pet={visitedFriend} />
            <p className="garden-name">{t("pet.visiting", { name: shownName(visitedFriend) })}</p>
            <p className="garden-note">{t("pet.visitNote")}</p>
            <span className="garden-badge">{level(visitedFriend.level)}</span>
            <Button variant="secondary" size="sm" disabled={disabled} onClick={() => void act("wave", { id: visitedFriend.id })}>
              {t("pet.wave")}
            </Button>
            <p className="garden-note">{t("pet.waveHint")}</p>
          </section>
        ) : social.friends.length > 0 ? (
          <div className="garden-friends">
            {social.friends.map((friend) => (
              <div key={friend.id} className="garden-card" data-friend={friend.id}>
                <Portrait pet={friend} small />
                <span className="garden-name">{shownName(friend)}</span>
                <span className="garden-badge">{level(friend.level)}</span>
                <Button variant="secondary" size="sm" onClick={() => setVisiting(friend.id)}>
                  {t("pet.visit")}
                </Button>
                <button type="button" className="garden-icon" aria-label={t("pet.wave")} disabled={disabled} onClick={() => void act("wave", { id: friend.id })}>
                  <Icon name="smile" size={14} />
                </button>
                <details className="garden-manage">
                  <summary>{t("pet.manage")}</summary>
                  {confirmButtons(["remove", "block", "report"], friend)}
                </details>
              </div>
            ))}
          </div>
        ) : (
          <div className="garden-empty">
            <p>{t("pet.noFriends")}</p>
            <p className="garden-note">{t("pet.noFriendsHint")}</p>
          </div>
        )}
      </>
    );
  } else {
    friendSide = (
      <div className="garden-optin">
        <p>{t(social.verified ? "pet.enableNote" : "pet.verify")}</p>
        {ageOpen && social.verified ? (
          <div
            className="garden-age"
            onKeyDown={(event) => {
              if (event.key === "Escape") {
                event.preventDefault();
                event.stopPropagation();
                setAgeOpen(false);
              }
            }}
          >
            <p>{t("pet.ageQuestion")}</p>
            <button ref={firstAge} type="button" className="btn btn-secondary btn-sm" disabled={disabled} onClick={() => void enable("20+")}>
              {t("pet.ageAdult")}
            </button>
            <Button variant="secondary" size="sm" disabled={disabled} onClick={() => void enable("guardian_ok")}>
              {t("pet.ageGuardian")}
            </Button>
            <Button variant="ghost" size="sm" onClick={() => setAgeOpen(false)}>
              {t("pet.ageCancel")}
            </Button>
          </div>
        ) : (
          <Button variant="secondary" size="sm" className="garden-primary" disabled={disabled || !social.verified} onClick={() => setAgeOpen(true)}>
            {t("pet.enable")}
          </Button>
        )}
      </div>
    );
  }

  return (
    <div className="garden-body">
      <section className="garden-growth" data-moment={moment?.kind}>
        <p className="garden-eyebrow">{t("pet.yourBuddy")}</p>
        <Portrait pet={pet} moment={moment} />
        <p className="garden-name">{shownName(pet)}</p>
        <span className="garden-badge">{level(progress.level)}</span>
        <dl className="garden-figures">
          <dt>{t("pet.usageTotal")}</dt>
          <dd>{t(usageKey, usageValues)}</dd>
          <dt>{t("pet.usageCount")}</dt>
          <dd>
            {t(new Intl.PluralRules(i18n.language).select(progress.usage_count) === "one" ? "pet.usageCountValue_one" : "pet.usageCountValue_other", {
              n: number.format(progress.usage_count),
            })}
          </dd>
        </dl>
        {showPercent ? (
          <>
            <h3>
              {t("pet.levelProgress")} {number.format(percent)}%
            </h3>
            <progress className="garden-progress" max={100} value={percent} />
          </>
        ) : null}
        <p className="garden-moment" aria-live="polite">
          {moment ? (moment.kind === "level" ? t("pet.momentLevel", { n: number.format(moment.level) }) : t("pet.momentGrowth")) : null}
        </p>
        <p className="garden-note">{t("pet.growthRule")}</p>
        <p className="garden-note">{t("pet.gentle")}</p>
      </section>

      <section className="garden-discoveries">
        <h3>{t("pet.discoveries")}</h3>
        {progress.discoveries.length === 0 ? (
          <p className="garden-note">{t("pet.discoveryEmpty")}</p>
        ) : (
          <ul>
            {progress.discoveries.map((discovery) => {
              const when = dateText(discovery.earned_at, locale);
              return (
                <li key={discovery.id}>
                  <span>{discoveryTitle(discovery, i18n.language) || t("pet.discoveryGeneric")}</span>
                  {when ? <span className="garden-note"> {t("pet.discoveredOn", { date: when })}</span> : null}
                </li>
              );
            })}
          </ul>
        )}
      </section>

      <section className="garden-profile">
        <h3>{t("pet.yourProfile")}</h3>
        <p className="garden-note">{t("pet.profileNote")}</p>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            void act("profile", profilePayload);
          }}
        >
          <Portrait pet={preview} small />
          <label>
            <span>{t("pet.name")}</span>
            <input
              value={name}
              maxLength={NAME_LIMIT}
              placeholder={t("pet.namePlaceholder")}
              onChange={(event) => setName(sanitizeName(event.target.value, false))}
            />
          </label>
          <p className="garden-note">{t("pet.nameHint")}</p>
          <Button type="submit" variant="secondary" className="garden-primary" disabled={disabled}>
            {t("pet.saveProfile")}
          </Button>
        </form>
      </section>

      <section className="garden-social">
        <h3 ref={friendsHeading} tabIndex={-1}>
          {t("pet.friends")}
        </h3>
        <p className="garden-note">{t("pet.socialIntro")}</p>
        {social.enabled ? <p>{t("pet.friendCount", { n: number.format(social.friends.length) })}</p> : null}
        <p className="garden-note">{t("pet.privacy")}</p>
        {friendSide}
        {social.enabled ? (
          <Button
            variant="ghost"
            size="sm"
            disabled={disabled}
            onClick={(event) => confirm("social", { enabled: false }, t("pet.confirmDisable"), event.currentTarget)}
          >
            {t("pet.disable")}
          </Button>
        ) : null}
        {social.blocked.length > 0 ? (
          <details className="garden-blocked">
            <summary>{t("pet.blocked")}</summary>
            {social.blocked.map((entry) => (
              <div key={entry.id} className="garden-item">
                <span>{sanitizeName(typeof entry.name === "string" ? entry.name : "") || t("pet.defaultName")}</span>
                <Button variant="secondary" size="sm" disabled={disabled || !social.available} onClick={() => void act("unblock", { id: entry.id })}>
                  {t("pet.unblock")}
                </Button>
              </div>
            ))}
          </details>
        ) : null}
      </section>

      {confirmation ? (
        <div
          className="garden-confirm"
          role="alertdialog"
          aria-label={t("pet.confirm")}
          onKeyDown={(event) => {
            if (event.key === "Escape") {
              event.preventDefault();
              event.stopPropagation();
              closeConfirmation();
            }
          }}
        >
          <p>{confirmation.text}</p>
          <Button variant="danger" size="sm" disabled={disabled} onClick={() => void runConfirmed()}>
            {t("pet.confirm")}
          </Button>
          <button ref={keepButton} type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={closeConfirmation}>
            {t("pet.keep")}
          </button>
        </div>
      ) : null}
    </div>
  );
}
