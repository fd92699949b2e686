// The garden's friend side: the own code and a request by code, the waves and requests
// waiting, the friends and a visit to one, or the opt-in with its age question.
import { useTranslation } from "react-i18next";
import { sanitizeName } from "../../../../../shared/mascot/name";
import { Button } from "../../../../../shared/ui/Button";
import { Icon } from "../../../../../shared/ui/Icon";
import { cleanCode, CODE_LENGTH, dateText, type PetPublic, type PetSnapshot } from "./garden";
import { Portrait } from "./Portrait";
import type { GardenView } from "./useGardenBody";

type Social = PetSnapshot["social"];

const CONFIRM_TEXT = { remove: "pet.confirmRemove", block: "pet.confirmBlock", report: "pet.confirmReport" } as const;
const CONFIRM_LABEL = { remove: "pet.remove", block: "pet.block", report: "pet.report" } as const;

function ConfirmButtons({ view, kinds, target }: { view: GardenView; kinds: readonly ("remove" | "block" | "report")[]; target: PetPublic }) {
  const { t } = useTranslation();
  return kinds.map((kind) => (
    <Button
      key={kind}
      variant="danger-ghost"
      size="sm"
      disabled={view.disabled}
      onClick={(event) => view.confirm(kind, { id: target.id }, t(CONFIRM_TEXT[kind], { name: view.shownName(target) }), event.currentTarget)}
    >
      {t(CONFIRM_LABEL[kind])}
    </Button>
  ));
}

function OwnCode({ social, view }: { social: Social; view: GardenView }) {
  const { t } = useTranslation();
  const { disabled, code, setCode, status } = view;
  return (
    <>
      <div className="garden-code">
        <label>
          <span>{t("pet.code")}</span>
          <input readOnly value={social.code ?? ""} onFocus={(event) => event.currentTarget.select()} />
        </label>
        <Button variant="secondary" size="sm" disabled={disabled || !social.code} onClick={view.copyCode}>
          {t("pet.copyCode")}
        </Button>
        <Button
          variant="secondary"
          size="sm"
          disabled={disabled}
          onClick={(event) => view.confirm("rotate_code", {}, t("pet.confirmRotate"), event.currentTarget)}
        >
          {t("pet.rotate")}
        </Button>
      </div>
      {status ? <p className="garden-status" aria-live="polite">{t(status)}</p> : null}
      <form
        className="garden-request"
        onSubmit={(event) => {
          event.preventDefault();
          void view.request(code);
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
    </>
  );
}

function Waiting({ social, view }: { social: Social; view: GardenView }) {
  const { t } = useTranslation();
  const { act, disabled, shownName, locale } = view;
  return (
    <>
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
              {request.pet ? <ConfirmButtons view={view} kinds={["block", "report"]} target={request.pet} /> : null}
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
    </>
  );
}

function Friends({ social, view }: { social: Social; view: GardenView }) {
  const { t } = useTranslation();
  const { act, disabled, shownName, level, setVisiting } = view;
  const visitedFriend = social.friends.find((f) => f.id === view.visiting);
  if (visitedFriend) {
    return (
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
    );
  }
  if (social.friends.length === 0) {
    return (
      <div className="garden-empty">
        <p>{t("pet.noFriends")}</p>
        <p className="garden-note">{t("pet.noFriendsHint")}</p>
      </div>
    );
  }
  return (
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
            <ConfirmButtons view={view} kinds={["remove", "block", "report"]} target={friend} />
          </details>
        </div>
      ))}
    </div>
  );
}

function OptIn({ social, view }: { social: Social; view: GardenView }) {
  const { t } = useTranslation();
  const { disabled, ageOpen, setAgeOpen, enable, firstAge } = view;
  return (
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

/** What the friend side shows for the service's answer: unavailable, unverified, on, or the opt-in. */
function FriendSide({ social, view }: { social: Social; view: GardenView }) {
  const { t } = useTranslation();
  if (!social.available) {
    return <p className="garden-callout">{t("pet.unavailable")}</p>;
  }
  if (social.enabled && !social.verified) {
    return <p className="garden-callout">{t("pet.verify")}</p>;
  }
  if (!social.enabled) {
    return <OptIn social={social} view={view} />;
  }
  return (
    <>
      <OwnCode social={social} view={view} />
      <Waiting social={social} view={view} />
      <Friends social={social} view={view} />
    </>
  );
}

export function SocialSection({ social, view }: { social: Social; view: GardenView }) {
  const { t } = useTranslation();
  const { act, disabled, number } = view;
  return (
    <section className="garden-social">
      <h3 ref={view.friendsHeading} tabIndex={-1}>
        {t("pet.friends")}
      </h3>
      <p className="garden-note">{t("pet.socialIntro")}</p>
      {social.enabled ? <p>{t("pet.friendCount", { n: number.format(social.friends.length) })}</p> : null}
      <p className="garden-note">{t("pet.privacy")}</p>
      <FriendSide social={social} view={view} />
      {social.enabled ? (
        <Button
          variant="ghost"
          size="sm"
          disabled={disabled}
          onClick={(event) => view.confirm("social", { enabled: false }, t("pet.confirmDisable"), event.currentTarget)}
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
  );
}
