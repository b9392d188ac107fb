-- Each operator logs in to the server with an account of his own, named
-- after the database and his user code ("nomivar.ana"), whose rights are
-- the database roles of the permissions his user row holds. What the server
-- refuses no client can do: the application's permission test only says
-- it first. The routines below run with the rights of the administrator's
-- account that installs them; operators only call them.

CREATE TABLE IF NOT EXISTS permisos_roles (
  permiso int NOT NULL,
  rol varchar(30) NOT NULL,
  PRIMARY KEY (permiso, rol)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Permission 0: every active user. A programmer holds every role.
DELETE FROM permisos_roles;
INSERT INTO permisos_roles (permiso, rol) VALUES
  (0, 'base'),
  (3, 'puestos'), (4, 'empresa'), (5, 'usuarios'), (6, 'configuracion'),
  (7, 'planilla_lectura'), (8, 'planilla_lectura'), (8, 'planilla_edicion'),
  (11, 'planilla_lectura'), (11, 'planilla_aprobacion'), (12, 'planilla_lectura'), (12, 'planilla_aprobacion'),
  (13, 'planilla_lectura'), (13, 'planilla_aprobacion'), (19, 'planilla_lectura'), (19, 'planilla_aprobacion'),
  (9, 'asistencia'), (10, 'asistencia'), (16, 'asistencia'), (17, 'asistencia'),
  (14, 'personal_lectura'), (15, 'personal_lectura'), (15, 'personal_edicion'),
  (18, 'departamentos');

-- Logins, successful or not, and the lock of an account after repeated
-- failures. Only the routines below write them.
CREATE TABLE IF NOT EXISTS accesos (
  id bigint NOT NULL AUTO_INCREMENT,
  fecha datetime(3) NOT NULL DEFAULT current_timestamp(3),
  codemp varchar(25) NOT NULL,
  exito tinyint NOT NULL,
  cuenta varchar(200) DEFAULT NULL,
  PRIMARY KEY (id),
  KEY I_accesos_codemp (codemp, fecha)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS acceso_bloqueos (
  codemp varchar(25) NOT NULL,
  fallos int NOT NULL DEFAULT 0,
  bloqueos int NOT NULL DEFAULT 0,
  bloqueado_hasta datetime DEFAULT NULL,
  PRIMARY KEY (codemp)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The trail of every change to money and rights. Rows are written only by
-- auditar(), called from the tables' triggers; each carries the hash of its
-- content and of the row before it, so a changed or removed row breaks the
-- chain. auditoria_cadena holds the last number and hash.
CREATE TABLE IF NOT EXISTS auditoria (
  id bigint NOT NULL,
  fecha datetime(6) NOT NULL,
  cuenta varchar(200) NOT NULL,
  usuario varchar(25) DEFAULT NULL,
  tabla varchar(64) NOT NULL,
  clave varchar(100) NOT NULL,
  operacion char(1) NOT NULL,
  cambios longtext NOT NULL,
  hash_anterior char(64) NOT NULL,
  hash char(64) NOT NULL,
  PRIMARY KEY (id),
  KEY I_auditoria_fecha (fecha),
  KEY I_auditoria_tabla (tabla, fecha)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE IF NOT EXISTS auditoria_cadena (
  id int NOT NULL,
  ultimo_id bigint NOT NULL,
  ultimo_hash char(64) NOT NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT IGNORE INTO auditoria_cadena (id, ultimo_id, ultimo_hash) VALUES (1, 0, repeat('0', 64));

DROP FUNCTION IF EXISTS f_auditoria_hash;
CREATE FUNCTION f_auditoria_hash(p_id bigint, p_fecha datetime(6), p_cuenta varchar(200), p_usuario varchar(25),
                                 p_tabla varchar(64), p_clave varchar(100), p_operacion char(1), p_cambios longtext,
                                 p_anterior char(64)) RETURNS char(64) DETERMINISTIC
begin
  return sha2(concat_ws(char(31), p_id, date_format(p_fecha, '%Y-%m-%d %H:%i:%s.%f'), p_cuenta, ifnull(p_usuario, ''),
                        p_tabla, p_clave, p_operacion, p_cambios, p_anterior), 256);
end;

DROP PROCEDURE IF EXISTS auditar;
CREATE PROCEDURE auditar(IN p_tabla varchar(64), IN p_clave varchar(100), IN p_operacion char(1), IN p_cambios longtext)
begin
  declare v_id bigint;
  declare v_anterior char(64);
  declare v_hash char(64);
  declare v_fecha datetime(6) default now(6);
  declare v_usuario varchar(25) default left(f_codigo_sesion(), 25);
  if v_usuario is null then
    set v_usuario = left(@nomivar_usuario, 25);
  end if;
  -- The lock on the chain's row orders concurrent writers.
  select ultimo_id, ultimo_hash into v_id, v_anterior from auditoria_cadena where id = 1 for update;
  set v_id = v_id + 1;
  set v_hash = f_auditoria_hash(v_id, v_fecha, user(), v_usuario, p_tabla, p_clave, p_operacion, p_cambios, v_anterior);
  insert into auditoria (id, fecha, cuenta, usuario, tabla, clave, operacion, cambios, hash_anterior, hash)
  values (v_id, v_fecha, user(), v_usuario, p_tabla, p_clave, p_operacion, p_cambios, v_anterior, v_hash);
  update auditoria_cadena set ultimo_id = v_id, ultimo_hash = v_hash where id = 1;
end;

-- Names on the server: the operator's account, his own role (which holds
-- the roles of his permissions) and the roles of this database.
DROP FUNCTION IF EXISTS f_cuenta;
CREATE FUNCTION f_cuenta(p_codigo varchar(25)) RETURNS varchar(300) DETERMINISTIC
  return concat(quote(concat(database(), '.', p_codigo)), '@''%''');

DROP FUNCTION IF EXISTS f_perfil;
CREATE FUNCTION f_perfil(p_codigo varchar(25)) RETURNS varchar(300) DETERMINISTIC
  return quote(concat(database(), '#', p_codigo));

DROP FUNCTION IF EXISTS f_rol;
CREATE FUNCTION f_rol(p_rol varchar(30)) RETURNS varchar(300) DETERMINISTIC
  return quote(concat(database(), '.', p_rol));

-- The user code of the operator connected with his own account, or NULL
-- for any other account (the administrator's, or one named for scripts).
DROP FUNCTION IF EXISTS f_codigo_sesion;
CREATE FUNCTION f_codigo_sesion() RETURNS varchar(100) NOT DETERMINISTIC
begin
  declare v_cuenta varchar(200) default substring_index(user(), '@', 1);
  if left(v_cuenta, char_length(database()) + 1) = concat(database(), '.') then
    return substring(v_cuenta, char_length(database()) + 2);
  end if;
  return null;
end;

-- Whether the connected account may touch a programmer's account: a
-- programmer, or an account that is no operator's.
DROP FUNCTION IF EXISTS f_sesion_programador;
CREATE FUNCTION f_sesion_programador() RETURNS int NOT DETERMINISTIC
begin
  declare v_codigo varchar(100) default f_codigo_sesion();
  if v_codigo is null then
    return 1;
  end if;
  return (select count(*) from emp where codemp = v_codigo and Programador = 1 and Activo = 1);
end;

DROP PROCEDURE IF EXISTS ejecutar_sql;
CREATE PROCEDURE ejecutar_sql(IN p_sql text)
begin
  set @nomivar_sql = p_sql;
  prepare nomivar_st from @nomivar_sql;
  execute nomivar_st;
  deallocate prepare nomivar_st;
end;

-- Gives a role rights on a table of this database; a table an old database
-- does not have yet is left out (the upgrade that makes it runs before this
-- one, so only a database whose log says otherwise lacks it).
DROP PROCEDURE IF EXISTS conceder;
CREATE PROCEDURE conceder(IN p_privilegios text, IN p_tabla varchar(64), IN p_rol varchar(30))
begin
  if exists (select 1 from information_schema.tables where table_schema = database() and table_name = p_tabla) then
    call ejecutar_sql(concat('GRANT ', p_privilegios, ' ON `', database(), '`.`', p_tabla, '` TO ', f_rol(p_rol)));
  end if;
end;

-- Creates the roles of this database and gives each its rights; run again
-- it leaves them as listed here.
DROP PROCEDURE IF EXISTS roles_instalar;
CREATE PROCEDURE roles_instalar()
begin
  declare v_db varchar(80) default concat('`', database(), '`');
  declare v_pers_sin_sueldo text;
  declare v_emp text;
  declare v_emp_admin text;
  declare v_aprobacion text;
  declare v_fin int default 0;
  declare v_rol varchar(30);
  declare c_roles cursor for select distinct rol from permisos_roles union select 'programador';
  declare continue handler for not found set v_fin = 1;

  open c_roles;
  lectura: loop
    fetch c_roles into v_rol;
    if v_fin then
      leave lectura;
    end if;
    call ejecutar_sql(concat('CREATE ROLE IF NOT EXISTS ', f_rol(v_rol)));
    call ejecutar_sql(concat('REVOKE ALL PRIVILEGES, GRANT OPTION FROM ', f_rol(v_rol)));
  end loop;
  close c_roles;

  -- Pay and bank columns of an employee are read only by payroll and
  -- personnel roles.
  select group_concat(concat('`', column_name, '`') order by ordinal_position) into v_pers_sin_sueldo
    from information_schema.columns where table_schema = database() and table_name = 'pers'
     and column_name not in ('Sueldos', 'Bonificacion', 'DescLey', 'NoCuenta', 'otBonificacion', 'caja_ahorro');
  -- The password column is nobody's: the server keeps the passwords.
  select group_concat(concat('`', column_name, '`') order by ordinal_position) into v_emp
    from information_schema.columns where table_schema = database() and table_name = 'emp'
     and column_name <> 'contrasenia';
  select group_concat(concat('`', column_name, '`') order by ordinal_position) into v_emp_admin
    from information_schema.columns where table_schema = database() and table_name = 'emp'
     and column_name not in ('contrasenia', 'codunico');

  call conceder('SELECT', 'deptos', 'base');
  call conceder('SELECT', 'pts', 'base');
  call conceder('SELECT', 'datos', 'base');
  call conceder('SELECT', 'configuraciones', 'base');
  call conceder('SELECT', 'formatosvarios', 'base');
  call conceder('SELECT', 'actualizaciones', 'base');
  call conceder('SELECT', 'dias', 'base');
  call conceder('SELECT', 'pers_categorias', 'base');
  call conceder('SELECT', 'salarios_minimos', 'base');
  call conceder('SELECT', 'permisos_roles', 'base');
  call conceder('SELECT', 'velmoro_config', 'base');
  -- Every login reads the link's settings to connect at start.
  call conceder('SELECT', 'velmoro_cnn', 'base');
  -- The guard rows every payroll change and import writes.
  call conceder('SELECT, INSERT, UPDATE', 'candados', 'base');
  call conceder(concat('SELECT (', v_emp, ')'), 'emp', 'base');
  call ejecutar_sql(concat('GRANT EXECUTE ON PROCEDURE ', v_db, '.acceso_correcto TO ', f_rol('base')));

  call conceder('INSERT, UPDATE, DELETE', 'pts', 'puestos');
  call conceder('INSERT, UPDATE, DELETE', 'deptos', 'departamentos');
  call conceder('INSERT, UPDATE, DELETE', 'datos', 'empresa');
  call conceder('INSERT, UPDATE, DELETE', 'salarios_minimos', 'empresa');
  call conceder('INSERT, UPDATE, DELETE', 'configuraciones', 'configuracion');
  call conceder('INSERT, UPDATE, DELETE', 'formatosvarios', 'configuracion');
  call conceder('INSERT, UPDATE, DELETE', 'dias', 'configuracion');
  call conceder('SELECT, INSERT, UPDATE, DELETE', 'velmoro_cnn', 'configuracion');
  call conceder('INSERT, UPDATE, DELETE', 'velmoro_config', 'configuracion');

  call conceder('SELECT', 'pla', 'planilla_lectura');
  call conceder('SELECT', 'detpla', 'planilla_lectura');
  call conceder('SELECT', 'pers', 'planilla_lectura');
  call conceder('SELECT', 'isr_lineas', 'planilla_lectura');
  call conceder('SELECT', 'isr_proyeccion', 'planilla_lectura');
  call conceder('SELECT', 'liquidaciones', 'planilla_lectura');
  call conceder('SELECT', 'liquidaciones_detalle', 'planilla_lectura');
  call conceder('INSERT, UPDATE, DELETE', 'pla', 'planilla_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'detpla', 'planilla_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'isr_lineas', 'planilla_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'isr_proyeccion', 'planilla_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'liquidaciones', 'planilla_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'liquidaciones_detalle', 'planilla_edicion');
  select group_concat(concat('`', column_name, '`')) into v_aprobacion
    from information_schema.columns where table_schema = database() and table_name = 'pla'
     and column_name in ('Operado', 'aprobado', 'verifContabilidad', 'verifGerencia', 'verifAuditoria');
  if v_aprobacion is not null then
    call conceder(concat('UPDATE (', v_aprobacion, ')'), 'pla', 'planilla_aprobacion');
  end if;

  call conceder('SELECT', 'pers', 'personal_lectura');
  call conceder('SELECT', 'asucargo', 'personal_lectura');
  call conceder('SELECT', 'atri', 'personal_lectura');
  call conceder('SELECT', 'permisos', 'personal_lectura');
  call conceder('SELECT', 'regingresos', 'personal_lectura');
  call conceder('INSERT, UPDATE, DELETE', 'pers', 'personal_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'asucargo', 'personal_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'atri', 'personal_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'permisos', 'personal_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'regingresos', 'personal_edicion');
  call conceder('INSERT, UPDATE, DELETE', 'pers_categorias', 'personal_edicion');
  -- A database being created gets the function after its upgrades; its
  -- creation grants it then.
  call intentar_sql(concat('GRANT EXECUTE ON FUNCTION ', v_db, '.f_crear_persona TO ', f_rol('personal_edicion')));

  call conceder(concat('SELECT (', v_pers_sin_sueldo, ')'), 'pers', 'asistencia');
  call conceder('SELECT, INSERT, UPDATE, DELETE', 'regingresos', 'asistencia');
  call conceder('SELECT', 'permisos', 'asistencia');

  call conceder(concat('INSERT (', v_emp_admin, ')'), 'emp', 'usuarios');
  call conceder(concat('UPDATE (', v_emp_admin, ')'), 'emp', 'usuarios');
  call conceder('SELECT', 'accesos', 'usuarios');
  call conceder('SELECT', 'acceso_bloqueos', 'usuarios');
  call conceder('SELECT', 'auditoria', 'usuarios');
  call conceder('SELECT', 'auditoria_cadena', 'usuarios');
  call ejecutar_sql(concat('GRANT EXECUTE ON FUNCTION ', v_db, '.f_auditoria_hash TO ', f_rol('usuarios')));
  call ejecutar_sql(concat('GRANT EXECUTE ON PROCEDURE ', v_db, '.cuenta_crear TO ', f_rol('usuarios')));
  call ejecutar_sql(concat('GRANT EXECUTE ON PROCEDURE ', v_db, '.cuenta_clave TO ', f_rol('usuarios')));
  call ejecutar_sql(concat('GRANT EXECUTE ON PROCEDURE ', v_db, '.cuenta_sincronizar TO ', f_rol('usuarios')));
  call ejecutar_sql(concat('GRANT EXECUTE ON PROCEDURE ', v_db, '.cuenta_desbloquear TO ', f_rol('usuarios')));


  -- The gate account the login uses to record a failed attempt and to
  -- learn whether an account is locked, before anybody is connected. It
  -- can do nothing else.
  call ejecutar_sql(concat('CREATE USER IF NOT EXISTS ', quote(concat(database(), ':acceso')), '@''%'''));
  call ejecutar_sql(concat('GRANT EXECUTE ON PROCEDURE ', v_db, '.acceso_fallido TO ', quote(concat(database(), ':acceso')), '@''%'''));
  call ejecutar_sql(concat('GRANT EXECUTE ON PROCEDURE ', v_db, '.acceso_estado TO ', quote(concat(database(), ':acceso')), '@''%'''));
  call ejecutar_sql(concat('GRANT EXECUTE ON FUNCTION ', v_db, '.f_acceso_bloqueado_hasta TO ', quote(concat(database(), ':acceso')), '@''%'''));
end;

-- A statement whose refusal is no error: setting another account's default
-- role needs rights on the server's own tables, which the administrator's
-- account may lack; the operator's first login sets it then.
DROP PROCEDURE IF EXISTS intentar_sql;
CREATE PROCEDURE intentar_sql(IN p_sql text)
begin
  declare continue handler for sqlexception begin end;
  call ejecutar_sql(p_sql);
end;

-- Takes a role from an operator's own role; one he does not hold is no error.
DROP PROCEDURE IF EXISTS revocar_rol;
CREATE PROCEDURE revocar_rol(IN p_rol varchar(30), IN p_codigo varchar(25))
begin
  call intentar_sql(concat('REVOKE ', f_rol(p_rol), ' FROM ', f_perfil(p_codigo)));
end;

-- Gives the operator's own role the roles of the permissions his row holds
-- and takes the others away; an inactive user's account is locked, as is
-- one locked out by failed logins until its time is over.
DROP PROCEDURE IF EXISTS cuenta_sincronizar;
CREATE PROCEDURE cuenta_sincronizar(IN p_codigo varchar(25))
begin
  declare v_fin int default 0;
  declare v_rol varchar(30);
  declare v_tiene int;
  declare v_activo int default 0;
  declare v_programador int default 0;
  declare v_bloqueado int default 0;
  declare c_roles cursor for select distinct rol from permisos_roles union select 'programador';
  declare continue handler for not found set v_fin = 1;

  if not exists (select 1 from emp where codemp = p_codigo) then
    signal sqlstate '45000' set message_text = 'No existe el usuario.';
  end if;
  select coalesce(Activo, 0) = 1, coalesce(Programador, 0) = 1 into v_activo, v_programador from emp where codemp = p_codigo;
  if v_programador and not f_sesion_programador() then
    signal sqlstate '45000' set message_text = 'Solo un programador puede modificar la cuenta de otro programador.';
  end if;
  if p_codigo not regexp '^[A-Za-z0-9._-]{1,25}$' then
    signal sqlstate '45000' set message_text = 'El código de usuario no es válido para una cuenta del servidor.';
  end if;
  -- A row without an account yet gets one nobody knows the password of.
  call ejecutar_sql(concat('CREATE USER IF NOT EXISTS ', f_cuenta(p_codigo), ' IDENTIFIED BY PASSWORD ',
                           quote(password(concat(sha2(concat(rand(), now(6), p_codigo), 256), uuid()))), ' ACCOUNT LOCK'));
  call ejecutar_sql(concat('CREATE ROLE IF NOT EXISTS ', f_perfil(p_codigo)));
  call ejecutar_sql(concat('GRANT ', f_perfil(p_codigo), ' TO ', f_cuenta(p_codigo)));
  call intentar_sql(concat('SET DEFAULT ROLE ', f_perfil(p_codigo), ' FOR ', f_cuenta(p_codigo)));
  open c_roles;
  roles: loop
    fetch c_roles into v_rol;
    if v_fin then
      leave roles;
    end if;
    select count(*) > 0 into v_tiene from permisos_roles r join emp e on e.codemp = p_codigo
     where r.rol = v_rol and (v_programador or r.permiso = 0 or coalesce(elt(r.permiso, e.op1, e.op2, e.op3, e.op4, e.op5, e.op6, e.op7, e.op8, e.op9, e.op10,
        e.op11, e.op12, e.op13, e.op14, e.op15, e.op16, e.op17, e.op18, e.op19), 0) <> 0);
    if v_rol = 'programador' then
      set v_tiene = v_programador;
    end if;
    set v_fin = 0;
    if v_tiene and v_activo then
      call ejecutar_sql(concat('GRANT ', f_rol(v_rol), ' TO ', f_perfil(p_codigo)));
    else
      call revocar_rol(v_rol, p_codigo);
    end if;
  end loop;
  close c_roles;
  select count(*) into v_bloqueado from acceso_bloqueos where codemp = p_codigo and bloqueado_hasta > now();
  if v_activo and not v_bloqueado then
    call ejecutar_sql(concat('ALTER USER ', f_cuenta(p_codigo), ' ACCOUNT UNLOCK'));
  else
    call ejecutar_sql(concat('ALTER USER ', f_cuenta(p_codigo), ' ACCOUNT LOCK'));
  end if;
end;

-- The account of a user row, with the password given as the server's hash
-- of it (the password itself never travels); an existing account gets the
-- new password.
DROP PROCEDURE IF EXISTS cuenta_crear;
CREATE PROCEDURE cuenta_crear(IN p_codigo varchar(25), IN p_hash varchar(100))
begin
  if not exists (select 1 from emp where codemp = p_codigo) then
    signal sqlstate '45000' set message_text = 'No existe el usuario.';
  end if;
  if exists (select 1 from emp where codemp = p_codigo and Programador = 1) and not f_sesion_programador() then
    signal sqlstate '45000' set message_text = 'Solo un programador puede modificar la cuenta de otro programador.';
  end if;
  call cuenta_sincronizar(p_codigo);
  call ejecutar_sql(concat('ALTER USER ', f_cuenta(p_codigo), ' IDENTIFIED BY PASSWORD ', quote(p_hash)));
end;

DROP PROCEDURE IF EXISTS cuenta_clave;
CREATE PROCEDURE cuenta_clave(IN p_codigo varchar(25), IN p_hash varchar(100))
begin
  call cuenta_crear(p_codigo, p_hash);
end;

-- The user administrator lifts a lock left by failed logins.
DROP PROCEDURE IF EXISTS cuenta_desbloquear;
CREATE PROCEDURE cuenta_desbloquear(IN p_codigo varchar(25))
begin
  update acceso_bloqueos set fallos = 0, bloqueos = 0, bloqueado_hasta = null where codemp = p_codigo;
  call cuenta_sincronizar(p_codigo);
end;

-- A failed login of `p_codigo`. The fifth in a row locks the account for
-- 5 minutes, each further lock for twice as long as the one before.
DROP PROCEDURE IF EXISTS acceso_fallido;
CREATE PROCEDURE acceso_fallido(IN p_codigo varchar(25))
begin
  declare v_fallos int;
  declare v_bloqueos int;
  insert into accesos (codemp, exito, cuenta) values (left(p_codigo, 25), 0, user());
  if exists (select 1 from emp where codemp = p_codigo) then
    insert into acceso_bloqueos (codemp, fallos) values (p_codigo, 1) on duplicate key update fallos = fallos + 1;
    select fallos, bloqueos into v_fallos, v_bloqueos from acceso_bloqueos where codemp = p_codigo;
    if v_fallos >= 5 then
      update acceso_bloqueos set fallos = 0, bloqueos = bloqueos + 1,
             bloqueado_hasta = now() + interval (5 * pow(2, v_bloqueos)) minute where codemp = p_codigo;
      call ejecutar_sql(concat('ALTER USER ', f_cuenta(p_codigo), ' ACCOUNT LOCK'));
    end if;
  end if;
end;

-- Until when `p_codigo` is locked out (NULL: he is not).
DROP FUNCTION IF EXISTS f_acceso_bloqueado_hasta;
CREATE FUNCTION f_acceso_bloqueado_hasta(p_codigo varchar(25)) RETURNS datetime NOT DETERMINISTIC
  return (select bloqueado_hasta from acceso_bloqueos where codemp = p_codigo);

-- A lock whose time is over is lifted here, before the login tries the
-- password.
DROP PROCEDURE IF EXISTS acceso_estado;
CREATE PROCEDURE acceso_estado(IN p_codigo varchar(25))
begin
  if exists (select 1 from acceso_bloqueos where codemp = p_codigo and bloqueado_hasta <= now()) then
    update acceso_bloqueos set bloqueado_hasta = null where codemp = p_codigo;
    if exists (select 1 from emp where codemp = p_codigo and Activo = 1) then
      call ejecutar_sql(concat('ALTER USER ', f_cuenta(p_codigo), ' ACCOUNT UNLOCK'));
    end if;
  end if;
end;

-- A successful login: an operator records his own; an account that is no
-- operator's (it checked the user's password) records the user it names.
DROP PROCEDURE IF EXISTS acceso_correcto;
CREATE PROCEDURE acceso_correcto(IN p_codigo varchar(25))
begin
  declare v_codigo varchar(100) default coalesce(f_codigo_sesion(), p_codigo);
  insert into accesos (codemp, exito, cuenta) values (left(v_codigo, 25), 1, user());
  update acceso_bloqueos set fallos = 0, bloqueos = 0 where codemp = v_codigo;
end;

-- A programmer's row is changed only by a programmer (or the administrator's
-- account), and nobody sets Programador without being one.
DROP TRIGGER IF EXISTS emp_bi;
CREATE TRIGGER emp_bi BEFORE INSERT ON emp FOR EACH ROW
begin
  if coalesce(new.Programador, 0) = 1 and not f_sesion_programador() then
    signal sqlstate '45000' set message_text = 'Solo un programador puede crear otro usuario programador.';
  end if;
end;
DROP TRIGGER IF EXISTS emp_bu;
CREATE TRIGGER emp_bu BEFORE UPDATE ON emp FOR EACH ROW
begin
  if (coalesce(old.Programador, 0) = 1 or coalesce(new.Programador, 0) = 1) and not f_sesion_programador() then
    signal sqlstate '45000' set message_text = 'Solo un programador puede modificar a un usuario programador.';
  end if;
end;

-- Every existing user gets his account. A password kept in clear by an old
-- version is carried over; a hashed one cannot be: that account gets an
-- unknown password until the user administrator sets a new one. The
-- column is emptied: the server keeps the passwords from now on.
-- Users whose password could not be carried over, until they get a new one:
-- the login tells them so instead of calling the password wrong.
CREATE TABLE IF NOT EXISTS claves_pendientes (
  codemp varchar(25) NOT NULL,
  desde datetime NOT NULL DEFAULT current_timestamp(),
  PRIMARY KEY (codemp)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

DROP PROCEDURE IF EXISTS cuentas_migrar;
CREATE PROCEDURE cuentas_migrar()
begin
  declare v_fin int default 0;
  declare v_codigo varchar(25);
  declare v_clave varchar(255);
  declare c_usuarios cursor for select codemp, contrasenia from emp;
  declare continue handler for not found set v_fin = 1;
  open c_usuarios;
  usuarios: loop
    fetch c_usuarios into v_codigo, v_clave;
    if v_fin then
      leave usuarios;
    end if;
    if v_codigo regexp '^[A-Za-z0-9._-]{1,25}$' then
      if v_clave is null or v_clave = '' or v_clave like '$argon2%' then
        call cuenta_crear(v_codigo, password(concat(sha2(concat(rand(), now(6), v_codigo), 256), uuid())));
        insert ignore into claves_pendientes (codemp) values (v_codigo);
      else
        call cuenta_crear(v_codigo, password(v_clave));
      end if;
      set v_fin = 0;
    end if;
  end loop;
  close c_usuarios;
  update emp set contrasenia = null;
end;

CALL roles_instalar();
CALL cuentas_migrar();
